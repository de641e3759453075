// Deleting media from the CMS, and the progress bar uploads and deletions share.
#include <algorithm>
#include <string>
#include <vector>

#include "data/AssetListEntry.h"
#include "data/AssetOwnership.h"
#include "data/ILoginState.h"
#include "data/UploadDownloadManager.h"
#include "data/WebUploadDownloadHandler.h"
#include "editor/AbstractOrganizer.h"
#include "editor/DeridiriManager.h"
#include "editor/EditorPrompts.h"
#include "editor/SceneUse.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Editor {

namespace {

// Without a window the outcome goes unreported, so callers need no null check of their own. The
// single button has an empty handler because nothing depends on the answer.
void ResultPopup(General::IPopupWindow* window, const char* title, const char* message) {
  if (!window) return;
  std::vector<General::PromptButton> buttons;
  buttons.emplace_back("Button.OK", [] {});
  window->Show(title, message, std::move(buttons), General::Icon::Mirvel);
}

}  // namespace

// Ownership is tested first; the creator callback is consulted only when that fails, and an unset
// callback counts as no.
bool DeridiriManager::MayDeleteAsset(const Data::AssetListEntry& asset) const {
  const Data::ILoginState* login = loginState.Get();
  const std::string email = login && login->IsLoggedIn() ? login->LoggedInEmail() : std::string();
  if (Data::IsAssetOwnedBy(asset, email)) return true;
  return mayDeleteOthersAssets && mayDeleteOthersAssets();
}

void DeridiriManager::SetLoadingBarProgress(float progress) {
  // Only the low side is logged: -0.2 warns and shows 0, while 1.3 shows a full bar without a
  // word.
  if (progress < 0.0f) Engine::Log::Warning("Progress below 0 (" + std::to_string(progress) + ") shown as 0");
  if (Engine::Image* fill = loadingBarProgressImage.Get()) fill->SetFillAmount(std::clamp(progress, 0.0f, 1.0f));
}

// Can run twice for one asset: the Proceed button calls it again with usersWarned true, which
// skips the scene lookup but repeats the busy and rights checks, since either may have changed
// while the question was open.
void DeridiriManager::DeleteObject(const Data::AssetListEntry& asset, bool usersWarned) {
  auto cms = Data::UploadDownloadManager::FindHandler<Data::WebUploadDownloadHandler>();
  if (_isDeletingFile || !cms) return;
  if (!MayDeleteAsset(asset)) {
    Engine::Log::Warning(std::string(Data::WebUploadDownloadHandler::kNotOwnerMessage) + ": " + asset.address);
    ResultPopup(popup.Get(), "CMS.Deletion.Failure.Title", "CMS.Deletion.Failure.Generic");
    return;
  }
  auto weak = Weak<DeridiriManager>();
  Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr;
  const std::vector<std::string> users = db && !usersWarned ? ScenesUsingAsset(*db, asset.address) : std::vector<std::string>();
  if (General::IPopupWindow* window = popup.Get(); window && !users.empty()) {
    // The scenes would show an empty object once the file is gone: say which.
    std::string names;
    // Ids "a" and "b" become "a, b"; the separator is left out before the first.
    for (const std::string& id : users) names += (names.empty() ? "" : ", ") + id;
    const std::string message =
        Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrTerm("Popup.AssetStillUsed.Message") +
        " " + names;
    // The asset is captured by copy because the caller's reference may be gone when the button is
    // pressed. The busy flag is still unset here, so cancelling leaves nothing to undo.
    AskWithCancel(*window, "Popup.AssetStillUsed.Title", General::PromptButton("Button.Proceed", [weak, asset] {
      if (DeridiriManager* self = weak.Get()) self->DeleteObject(asset, true);
    }), message, General::Icon::Warning);
    return;
  }
  // Set before the request goes out, so a second call returns early until finish clears it.
  _isDeletingFile = true;
  SetLoadingBarProgress(0.0f);
  if (Engine::Node* bar = loadingBar.Get()) bar->SetActive(true);
  // Both outcomes end here. It holds only a weak handle, so a late reply after the manager is gone
  // does nothing.
  auto finish = [weak](bool ok) {
    DeridiriManager* self = weak.Get();
    if (!self) return;
    self->_isDeletingFile = false;
    if (Engine::Node* bar = self->loadingBar.Get()) bar->SetActive(false);
    if (!ok) {
      ResultPopup(self->popup.Get(), "CMS.Deletion.Failure.Title", "CMS.Deletion.Failure.Generic");
      return;
    }
    // The list is rebuilt at once: a deleted asset left in it could still be tapped and placed.
    Data::UploadDownloadManager::ReloadFileList([weak] {
      // Runs after the reload, so the page is rebuilt from the new file list; the success popup
      // does not wait for it.
      if (DeridiriManager* me = weak.Get())
        if (AbstractOrganizer* assets = me->Organizer(DeridiriScreenType::Objects)) assets->RefreshItemList(false);
    });
    ResultPopup(self->popup.Get(), "CMS.Deletion.Success.Title", "CMS.Deletion.Success.Message");
  };
  // The failure status and error are dropped here; the user sees the generic text.
  cms->DeleteAsset(
      asset.address, [finish] { finish(true); },
      [finish](Data::UploadDownloadHandlerStatus, const Data::UploadDownloadError&) { finish(false); },
      [weak](float progress) {
        if (DeridiriManager* self = weak.Get()) self->SetLoadingBarProgress(progress);
      });
}

}  // namespace Mirvel::Editor
