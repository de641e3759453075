/*
 * Runs the slow upkeep jobs behind the settings buttons: downloading, deleting and clearing local
 * data, and copying the tour of another login. A press checks a busy flag or a permission, starts
 * the job through a hook or the database manager, and returns; the outcome arrives in a callback.
 * Those callbacks hold a weak pointer to the component and look it up again before touching it,
 * because it may be destroyed meanwhile. The busy flags are lowered by callbacks or timers, so a
 * new early exit has to lower its flag too. Hooks may be unset and are tested before they are
 * called.
 */
#include "screens/SettingsMaintenanceTools.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include <system_error>

#include "data/DatabaseManager.h"
#include "engine/InputNesting.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "frame/Logger.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/storage/AtomicFile.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Screens {

// Writes the logins as they stand, without the e-mail test of FromJson, so a list can come back
// shorter than it was written. dump() throws on text that is not valid UTF-8.
std::string LoginList::ToJson() const {
  nlohmann::ordered_json json;
  json["logins"] = logins;
  return json.dump();
}

std::optional<LoginList> LoginList::FromJson(const std::string& text) {
  // The nesting test comes before the parse, so text that fails it never reaches the parser.
  if (!Engine::JsonNestingWithin(text)) return std::nullopt;
  // With exceptions off, malformed text yields a discarded value, which the next line turns into
  // none.
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto it = json.find("logins");
  if (it == json.end() || !it->is_array()) return std::nullopt;
  LoginList list;
  for (const nlohmann::json& login : *it) {
    // An entry of the wrong type rejects the whole list, while a text that is no usable e-mail
    // only drops out: a list holding a number gives none, one holding a bad address gives the
    // rest.
    if (!login.is_string()) return std::nullopt;
    const std::string email = login.get<std::string>();
    if (Platform::Cloud::IsUsableAccountEmail(email)) list.logins.push_back(email);
  }
  return list;
}

namespace {

constexpr glm::vec4 kIdleFill{1.0f, 1.0f, 1.0f, 0.4f};
// The channels are fractions of 255: 0xA5 gives about 0.65 and 0xB3 about 0.70, so a success is
// tinted green and a failure, with the first two channels swapped, red.
constexpr glm::vec4 kSucceededFill{0xA5 / 255.0f, 1.0f, 0xB3 / 255.0f, 0.6f};
constexpr glm::vec4 kFailedFill{1.0f, 0xA5 / 255.0f, 0xB3 / 255.0f, 0.4f};

// Deletes everything below `folder` but the kept paths (and the folders on
// the way to them); runs on a worker. Failures leave the file in place.
void DeleteBelow(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& keep) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Compares whole path parts, not characters. With data/cloud/store kept, data/cloud runs out
  // first and counts as kept because it holds the store; data/cache differs at its second part and
  // is deleted; data/cloud2 is not mistaken for data/cloud.
  auto kept = [&keep](const fs::path& path) {
    for (const fs::path& k : keep) {
      const fs::path p = path.lexically_normal();
      const fs::path kk = k.lexically_normal();
      // The kept path itself, something inside it, or a folder holding it.
      auto [a, b] = std::mismatch(p.begin(), p.end(), kk.begin(), kk.end());
      if (a == p.end() || b == kk.end()) return true;
    }
    return false;
  };
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    if (!kept(path)) {
      // The error is not looked at, so one file that cannot be removed does not end the walk.
      std::error_code removeError;
      fs::remove_all(path, removeError);
    } else if (it->is_directory(ec) && !ec) {
      // A kept entry is either a kept path itself, which stays whole, or a folder on the way to
      // one, which is entered so that its other contents still go.
      bool inside = false;
      for (const fs::path& k : keep) inside = inside || k.lexically_normal() == path.lexically_normal();
      if (!inside) DeleteBelow(path, keep);
    }
  }
}

}  // namespace

// Only the download and delete bars are driven by tweens; the content bar is set directly and has
// none to stop.
void SettingsMaintenanceTools::OnDestroy() {
  GetWorld().Tweens().Kill(downloadFill_);
  GetWorld().Tweens().Kill(deleteFill_);
}

// Sets the amount at once and leaves a running tween alone. Kill the image's tween first, or its
// next step overwrites this value.
void SettingsMaintenanceTools::SetFill(const Engine::WeakPtr<Engine::Image>& image, float amount) {
  if (Engine::Image* i = image.Get()) i->SetFillAmount(amount);
}

void SettingsMaintenanceTools::Fill(const Engine::WeakPtr<Engine::Image>& image, float from, float to, double seconds,
                                    Engine::Ease ease, std::function<void()> then) {
  // The handle is chosen by the address of the argument, so callers must pass the member itself. A
  // copy of deleteDbFillImage would be taken for the download bar and stop the wrong tween.
  Engine::TweenHandle& handle = &image == &deleteDbFillImage ? deleteFill_ : downloadFill_;
  // Stopping the previous tween keeps two of them from writing different amounts to one image.
  GetWorld().Tweens().Kill(handle);
  handle = GetWorld()
               .Tweens()
               .Float(from, to, seconds, [image](float v) {
                 if (Engine::Image* i = image.Get()) i->SetFillAmount(v);
               })
               .SetEase(ease)
               .SetTarget(Anchor().Flag())
               .OnComplete(std::move(then))
               .Handle();
}

// Creeps the bar to 0.2 while the download runs, since no progress is reported here. The callback
// then either empties the bar or fills it up.
void SettingsMaintenanceTools::OnDownloadDatabaseButton() {
  Data::DatabaseManager* database = databaseManager ? databaseManager() : nullptr;
  if (isDownloadingDB || !database) return;
  isDownloadingDB = true;
  Fill(downloadDbFillImage, 0.0f, 0.2f, 2.0, Engine::Ease::OutQuad);
  // The logged-in account's e-mail comes first; the login stored in the open database is used only
  // without one and when a deep link is reported. If neither gives an e-mail, the empty text is
  // passed on.
  const std::optional<CurrentLogin> login = currentLogin ? currentLogin() : std::nullopt;
  std::string email = login ? login->email : std::string();
  if (email.empty() && hasDeepLink && hasDeepLink())
    if (const auto& root = database->GetVarevedodoData()) email = root->login.value_or("");
  auto self = Weak<SettingsMaintenanceTools>();
  database->DownloadDatabaseFromLogin(email, [self](bool succeeded) {
    SettingsMaintenanceTools* tools = self.Get();
    if (!tools) return;
    if (!succeeded) {
      // The opening tween may still be running when the failure arrives; it has to stop before the
      // bar is set to 0, or it would raise it again.
      tools->GetWorld().Tweens().Kill(tools->downloadFill_);
      tools->isDownloadingDB = false;
      tools->SetFill(tools->downloadDbFillImage, 0.0f);
      std::string message = General::ITermTranslator::Translate("Popup.Error.CantDownloadDatabase");
      // The callback carries only a bool, so the placeholder gets a fixed text. The 8 is the
      // length of "{reason}", and a translation without the placeholder is shown unchanged.
      if (const std::size_t at = message.find("{reason}"); at != std::string::npos)
        message.replace(at, 8, "Unknown error");
      if (General::IPopupWindow* p = tools->popup.Get())
        p->Show("Popup.Error.Title", message, {General::PromptButton("Button.Okay")}, General::Icon::Warning);
      return;
    }
    if (tools->downloadWorldMaps) tools->downloadWorldMaps();
    // The manager is asked for again instead of capturing the pointer from the press, which may be
    // outdated by the time the callback runs.
    if (Data::DatabaseManager* d = tools->databaseManager ? tools->databaseManager() : nullptr)
      d->DownloadLocalizationTerms();
    tools->isDownloadingDB = false;
    const Engine::Image* fill = tools->downloadDbFillImage.Get();
    // Continues from the amount now shown, so the bar does not jump. If the download ends after
    // one of the two opening seconds, OutQuad has reached 0.2 × 0.75 = 0.15, and the bar goes from
    // there to 1.
    tools->Fill(tools->downloadDbFillImage, fill ? fill->FillAmount() : 0.0f, 1.0f, 1.0, Engine::Ease::OutQuad, [self] {
      SettingsMaintenanceTools* t = self.Get();
      if (!t) return;
      t->Own(t->GetWorld().GetScheduler().After(1.0, [self] {
        if (SettingsMaintenanceTools* again = self.Get()) again->SetFill(again->downloadDbFillImage, 0.0f);
      }, t->Anchor().Flag()));
    });
  });
  // Whatever the download does, the button works again after a while.
  Own(GetWorld().GetScheduler().After(kDownloadFlagSeconds, [self] {
    if (SettingsMaintenanceTools* tools = self.Get()) tools->isDownloadingDB = false;
  }, Anchor().Flag()));
  // Runs at the press and not in the callback, so the history is reset whatever the download's
  // outcome.
  if (resetHistory) resetHistory();
}

void SettingsMaintenanceTools::OnDownloadContentButton() {
  Data::DatabaseManager* database = databaseManager ? databaseManager() : nullptr;
  if (isDownloadingContent || !database) return;
  isDownloadingContent = true;
  if (Engine::Image* fill = downloadContentFillImage.Get()) {
    fill->SetFillAmount(0.0f);
    // The last run may have left its result colour on the bar, so the idle colour is put back
    // before progress shows.
    fill->SetColor(kIdleFill);
  }
  auto self = Weak<SettingsMaintenanceTools>();
  database->PredownloadAllContent(
      [self](const Data::ContentWarmUpResult& result) {
        SettingsMaintenanceTools* tools = self.Get();
        if (!tools) return;
        // Kept as a bool because the timer below runs after the callback has returned, when the
        // result reference may no longer be valid.
        const bool succeeded = result.Succeeded();
        if (Engine::Image* fill = tools->downloadContentFillImage.Get()) {
          // The bar is filled after a failure too; only the colour tells the outcome.
          fill->SetFillAmount(1.0f);
          fill->SetColor(succeeded ? kSucceededFill : kFailedFill);
        }
        // After a success the flag stays: everything is here already.
        tools->Own(tools->GetWorld().GetScheduler().After(kContentResultSeconds, [self, succeeded] {
          SettingsMaintenanceTools* t = self.Get();
          if (!t) return;
          if (Engine::Image* fill = t->downloadContentFillImage.Get()) {
            fill->SetFillAmount(0.0f);
            fill->SetColor(kIdleFill);
          }
          if (!succeeded) t->isDownloadingContent = false;
        }, tools->Anchor().Flag()));
      },
      [self](float progress) {
        if (SettingsMaintenanceTools* tools = self.Get()) tools->SetFill(tools->downloadContentFillImage, progress);
      });
}

// Deletes at the press; the bar is an animation and measures nothing. It takes one second to 0.2,
// one more to 1 and stands full for a third, so the button works again after about three seconds.
void SettingsMaintenanceTools::OnDeleteDatabaseButton() {
  Data::DatabaseManager* database = databaseManager ? databaseManager() : nullptr;
  if (_isDeletingDB || !database) return;
  _isDeletingDB = true;
  database->DeleteCurrentDatabase(true, std::nullopt, {});
  if (resetHistory) resetHistory();
  auto self = Weak<SettingsMaintenanceTools>();
  Fill(deleteDbFillImage, 0.0f, 0.2f, 1.0, Engine::Ease::OutQuad, [self] {
    SettingsMaintenanceTools* tools = self.Get();
    if (!tools) return;
    tools->Fill(tools->deleteDbFillImage, 0.2f, 1.0f, 1.0, Engine::Ease::InOutQuad, [self] {
      SettingsMaintenanceTools* t = self.Get();
      if (!t) return;
      t->Own(t->GetWorld().GetScheduler().After(1.0, [self] {
        SettingsMaintenanceTools* again = self.Get();
        if (!again) return;
        again->SetFill(again->deleteDbFillImage, 0.0f);
        // The flag is lowered only here, at the end of the chain. Anything that cuts the chain
        // short leaves the button refusing presses.
        again->_isDeletingDB = false;
      }, t->Anchor().Flag()));
    });
  });
  if (markListsDirty) markListsDirty();
}

// Only asks; the work starts in ClearLocalData after a Yes. Without a popup nothing can be
// confirmed, so nothing is cleared.
void SettingsMaintenanceTools::ClearCache() {
  General::IPopupWindow* p = popup.Get();
  if (clearingCache_ || !p) return;
  // The clearing ends by downloading the tour again, so it is refused offline before anything is
  // deleted. With the hook unset the network counts as reachable.
  if (isReachable && !isReachable())
    return p->Show("Popup.Error.Title", "Popup.Error.NoInternet", {General::PromptButton("Button.Okay")},
                   General::Icon::Warning);
  auto self = Weak<SettingsMaintenanceTools>();
  p->Show("Popup.ClearCache.Title", "Popup.ClearCache.Message",
          {General::PromptButton("Button.Yes",
                                 [self] {
                                   if (SettingsMaintenanceTools* tools = self.Get()) tools->ClearLocalData();
                                 }),
           General::PromptButton("Button.No")},
          General::Icon::None);
}

// Deletes the files on a worker, then resets caches and preferences on the way back, then
// downloads the database. Each later step is started from the callback of the one before, which
// keeps the new download from being deleted by the worker.
void SettingsMaintenanceTools::ClearLocalData() {
  // ClearCache does not raise the flag while its question is open, so it is tested again here in
  // case two questions are answered with Yes.
  if (clearingCache_) return;
  clearingCache_ = true;
  if (Engine::Button* button = clearCacheButton.Get()) button->SetInteractable(false);
  if (resetProgress) resetProgress();
  // The folder and the kept paths are read before the work is posted and copied into it, so the
  // worker never touches the component or its hooks.
  const std::filesystem::path folder = GetWorld().DataFolder();
  std::vector<std::filesystem::path> keep = keepPaths ? keepPaths() : std::vector<std::filesystem::path>{};
  auto self = Weak<SettingsMaintenanceTools>();
  GetWorld().PostWork(
      [folder, keep] {
        DeleteBelow(folder, keep);
        return true;
      },
      [self](bool) {
        SettingsMaintenanceTools* tools = self.Get();
        if (!tools) return;
        if (tools->releaseThumbnails) tools->releaseThumbnails();
        if (tools->clearBundleCaches) tools->clearBundleCaches();
        Engine::PlayerPreferences& prefs = tools->GetWorld().Prefs();
        prefs.DeleteAll();
        prefs.Save();
        Data::DatabaseManager* database = tools->databaseManager ? tools->databaseManager() : nullptr;
        // Without a database there is nothing to download, but the flag and the button still have
        // to be released.
        if (!database) return tools->FinishClearing();
        database->DownloadDatabase(
            [self] {
              if (SettingsMaintenanceTools* t = self.Get()) t->FinishClearing();
            },
            [self](const std::string&) {
              if (SettingsMaintenanceTools* t = self.Get()) t->FinishClearing();
            });
      },
      Anchor().Flag());
}

// The common end of all clearing paths, including a failed download. It is the only place that
// lowers the flag and gives the button back, so a path that skips it leaves both locked.
void SettingsMaintenanceTools::FinishClearing() {
  clearingCache_ = false;
  if (refillPanel) refillPanel();
  if (General::IPopupWindow* p = popup.Get())
    p->Show("Popup.ClearCache.Title", "Popup.ClearCache.Success", {General::PromptButton("Button.Okay")},
            General::Icon::None);
  if (Engine::Button* button = clearCacheButton.Get()) button->SetInteractable(true);
}

std::string SettingsMaintenanceTools::PersistentLoginListPath() const {
  return (GetWorld().DataFolder() / kLoginListFileName).string();
}

void SettingsMaintenanceTools::Refuse(const std::string& message, const std::string& buttonLabel) {
  if (General::IPopupWindow* p = popup.Get())
    p->Show("Popup.Error.Title", message, {General::PromptButton(buttonLabel)}, General::Icon::None);
}

// The project's switch counts only with nobody logged in; an ordinary account is refused even
// where it is set. OnCopyDBButton applies the same rule, and the two have to be changed together,
// since the settings screen shows the button by this answer.
bool SettingsMaintenanceTools::MayCopy() const {
  const std::optional<CurrentLogin> login = currentLogin ? currentLogin() : std::nullopt;
  return login ? login->isMasterLogin : allowCopyingDBIfNotLoggedIn;
}

void SettingsMaintenanceTools::OnCopyDBButton() {
  const std::optional<CurrentLogin> login = currentLogin ? currentLogin() : std::nullopt;
  // With nobody logged in and the switch off the press ends silently; the logged-in cases below
  // get a popup.
  if (!login && !allowCopyingDBIfNotLoggedIn) return;
  // Another login's tour is not this account's to take.
  if (login && !login->isMasterLogin) return Refuse("Popup.Error.CopyDatabaseNotAllowed", "Button.Okay");
  // This test is not part of MayCopy: a master login with a dash in its e-mail sees the button and
  // is refused here.
  if (login && login->email.find('-') != std::string::npos) return Refuse("Popup.Error.UnsupportedUsernameDash", "OK");
  if (!downloadLoginList) return;
  // Stays empty with nobody logged in, and then OfferLogins has no own account to leave out.
  const std::string ownEmail = login ? login->email : std::string();
  downloadLoginList([self = Weak<SettingsMaintenanceTools>(), ownEmail](bool downloaded) {
    SettingsMaintenanceTools* tools = self.Get();
    if (!tools) return;
    if (!downloaded) return General::Logger::LogToUI(General::Logger::LogType::Logic, "Failed to download Login list");
    General::Logger::LogToUI(General::Logger::LogType::Logic, "Downloaded Login list");
    tools->OfferLogins(ownEmail);
  });
}

void SettingsMaintenanceTools::OfferLogins(const std::string& ownEmail) {
  const std::optional<std::string> text = Platform::Storage::ReadWholeFile(PersistentLoginListPath());
  const std::optional<LoginList> list = text ? LoginList::FromJson(*text) : std::nullopt;
  // A missing file and a refused text both end here without a popup.
  if (!list) return;
  // Shared, because the offer may wait for the terms and the choice comes later still; both must
  // index the same list.
  auto options = std::make_shared<std::vector<std::string>>();
  for (const std::string& login : list->logins)
    if (login != ownEmail) options->push_back(login);
  auto offer = [self = Weak<SettingsMaintenanceTools>(), options] {
    SettingsMaintenanceTools* tools = self.Get();
    General::IPopupWindow* p = tools ? tools->popup.Get() : nullptr;
    if (!p) return;
    std::vector<Engine::DropdownOption> shown;
    for (const std::string& login : *options) shown.push_back(Engine::DropdownOption{login});
    auto choose = [self, options](int index) {
      SettingsMaintenanceTools* t = self.Get();
      // The index refers to the list without the own login. With logins a, b and c and b as the
      // own one, the options are a and c, so index 1 copies c and index 2 is ignored.
      if (!t || index < 0 || static_cast<std::size_t>(index) >= options->size() || !t->copyDatabaseFrom) return;
      t->copyDatabaseFrom((*options)[static_cast<std::size_t>(index)]);
    };
    p->Show("Popup.CopyDatabaseFromLogin.Title", "",
            {General::PromptButton("OK", std::function<void(int)>(choose), std::move(shown)),
             General::PromptButton("Cancel")},
            General::Icon::None);
  };
  // With the hook set, the popup waits until the import calls back, so its terms are looked up
  // after the import.
  if (importTerms) return importTerms(offer);
  offer();
}

}  // namespace Mirvel::Screens
