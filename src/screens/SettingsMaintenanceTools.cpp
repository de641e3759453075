#include "screens/SettingsMaintenanceTools.h"

#include <nlohmann/json.hpp>

#include "engine/World.h"
#include "frame/Logger.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/storage/AtomicFile.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Screens {

std::string LoginList::ToJson() const {
  nlohmann::ordered_json json;
  json["logins"] = logins;
  return json.dump();
}

std::optional<LoginList> LoginList::FromJson(const std::string& text) {
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto it = json.find("logins");
  if (it == json.end() || !it->is_array()) return std::nullopt;
  LoginList list;
  for (const nlohmann::json& login : *it) {
    if (!login.is_string()) return std::nullopt;
    const std::string email = login.get<std::string>();
    if (Platform::Cloud::IsUsableAccountEmail(email)) list.logins.push_back(email);
  }
  return list;
}

std::string SettingsMaintenanceTools::PersistentLoginListPath() const {
  return (GetWorld().DataFolder() / kLoginListFileName).string();
}

void SettingsMaintenanceTools::Refuse(const std::string& message, const std::string& buttonLabel) {
  if (General::IPopupWindow* p = popup.Get())
    p->Show("Popup.Error.Title", message, {General::PromptButton(buttonLabel)}, General::Icon::None);
}

bool SettingsMaintenanceTools::MayCopy() const {
  const std::optional<CurrentLogin> login = currentLogin ? currentLogin() : std::nullopt;
  return login ? login->isMasterLogin : allowCopyingDBIfNotLoggedIn;
}

void SettingsMaintenanceTools::OnCopyDBButton() {
  const std::optional<CurrentLogin> login = currentLogin ? currentLogin() : std::nullopt;
  if (!login && !allowCopyingDBIfNotLoggedIn) return;
  // Another login's tour is not this account's to take.
  if (login && !login->isMasterLogin) return Refuse("Popup.Error.CopyDatabaseNotAllowed", "Button.Okay");
  if (login && login->email.find('-') != std::string::npos) return Refuse("Popup.Error.UnsupportedUsernameDash", "OK");
  if (!downloadLoginList) return;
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
  if (!list) return;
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
      if (!t || index < 0 || static_cast<std::size_t>(index) >= options->size() || !t->copyDatabaseFrom) return;
      t->copyDatabaseFrom((*options)[static_cast<std::size_t>(index)]);
    };
    p->Show("Popup.CopyDatabaseFromLogin.Title", "",
            {General::PromptButton("OK", std::function<void(int)>(choose), std::move(shown)),
             General::PromptButton("Cancel")},
            General::Icon::None);
  };
  if (importTerms) return importTerms(offer);
  offer();
}

}  // namespace Mirvel::Screens
