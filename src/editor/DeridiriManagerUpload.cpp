// Uploading media from the asset page, and the delete menu of an asset.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/UploadDownloadManager.h"
#include "editor/AbstractOrganizer.h"
#include "editor/DeridiriManager.h"
#include "editor/IMediaPicker.h"
#include "editor/ObjectOrganizer.h"
#include "editor/UploadPreparation.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/ContextMenuBehaviour.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Editor {

namespace {

// Shows a popup with a single button. Without a window it does nothing, and onOk is not called
// either, so work that must happen in any case does not belong there. The button's term depends on
// the icon: Warning takes "Button.Okay", other icons "Button.OK".
void OkPopup(General::IPopupWindow* window, const char* title, const char* message, General::Icon icon,
             std::function<void()> onOk = {}) {
  if (!window) return;
  std::vector<General::PromptButton> buttons;
  buttons.emplace_back(icon == General::Icon::Warning ? "Button.Okay" : "Button.OK", [onOk] {
    if (onOk) onOk();
  });
  window->Show(title, message, std::move(buttons), icon);
}

}  // namespace

// Asks for the source of the media and opens the matching picker. From there the path goes to
// OnUploadFilePicked, which has the file prepared, then to StartUpload and at last to EndUpload. A
// busy picker or a running upload makes the call do nothing.
void DeridiriManager::UploadObject() {
  IMediaPicker* picker = mediaPicker.Get();
  if ((picker && picker->IsBusy()) || _isUploadingFile) return;
  General::IPopupWindow* window = popup.Get();
  if (!window || !picker) return;
  auto weak = Weak<DeridiriManager>();
  // Shared by both sources. It holds a weak handle, because the picker may answer after the screen
  // is gone.
  auto picked = [weak](std::optional<std::string> path) {
    if (DeridiriManager* self = weak.Get()) self->OnUploadFilePicked(path);
  };
  std::vector<General::PromptButton> buttons;
  buttons.emplace_back("CMS.Upload.Gallery", [weak, picked] {
    // The picker is fetched anew when the button is pressed, since it may have gone while the
    // popup was open.
    if (DeridiriManager* self = weak.Get())
      if (IMediaPicker* p = self->mediaPicker.Get()) p->PickFromGallery(picked);
  });
  buttons.emplace_back("CMS.Upload.Files", [weak, picked] {
    if (DeridiriManager* self = weak.Get())
      if (IMediaPicker* p = self->mediaPicker.Get()) p->PickFromFiles({"image/*", "video/*", "audio/*"}, picked);
  });
  // Translated here because the text is wrapped in bold tags; the other buttons pass their bare
  // term.
  const std::string cancel =
      "<b>" + Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrTerm("AdminUI.Cancel") +
      "</b>";
  buttons.emplace_back(cancel, [] {});
  window->Show("CMS.Upload.Title", "CMS.Upload.SelectType", std::move(buttons), General::Icon::Mirvel);
}

// Takes the picker's answer; a missing or empty path means there is nothing to upload. The busy
// flag is checked again, since another upload may have begun between the prompt and the pick.
void DeridiriManager::OnUploadFilePicked(const std::optional<std::string>& path) {
  if (!path || path->empty() || _isUploadingFile) return;
  const Engine::DateTime now = GetWorld().GetClock().LocalNow();
  // A value from 0 to 999, for example 123456 % 1000 = 456, which helps to keep the names of two
  // files picked within the same second apart.
  const int number = static_cast<int>(std::random_device{}() % 1000);
  const std::filesystem::path stem =
      GetWorld().DataFolder() /
      TemporaryUploadStem(now.year, now.month, now.day, now.hour, now.minute, now.second, number);
  // Held from here, so a second pick cannot start while this one is readied.
  _isUploadingFile = true;
  auto weak = Weak<DeridiriManager>();
  const std::string picked = *path;
  // Path and stem are copied into the work, as the referenced argument need not outlive this call.
  GetWorld().PostWork([picked, stem] { return PrepareUpload(picked, stem); },
                      [weak, picked](PreparedUpload prepared) {
                        DeridiriManager* self = weak.Get();
                        if (!self) {
                          // With the screen gone nobody else would remove the prepared copy. A
                          // file that is not temporary is the user's own and stays.
                          std::error_code ignored;
                          if (prepared.isTemporary) std::filesystem::remove(prepared.file, ignored);
                          return;
                        }
                        // Lowered before the status is looked at, so the early returns leave the
                        // screen ready for another pick; StartUpload raises it again for a file
                        // that is ready.
                        self->_isUploadingFile = false;
                        switch (prepared.status) {
                          case PreparedUpload::Status::ImageNotLoaded:
                            Engine::Log::Info("Failed to load image at path: " + picked);
                            return;
                          case PreparedUpload::Status::VideoNotMp4:
                            OkPopup(self->popup.Get(), "Popup.Error.Title", "Popup.Error.VideoNotMp4",
                                    General::Icon::Warning);
                            return;
                          case PreparedUpload::Status::Ready:
                            self->StartUpload(prepared.file, prepared.isTemporary);
                            return;
                        }
                      });
}

// Sends the file through the first registered handler that supports uploads; later ones are not
// tried, even if this one fails.
void DeridiriManager::StartUpload(const std::string& file, bool isTemporary) {
  std::shared_ptr<Data::IUploadDownloadHandler> target;
  for (const auto& handler : Data::UploadDownloadManager::handlers())
    if (handler && handler->GetSupportedFeatures().supportsUpload) {
      target = handler;
      break;
    }
  if (!target) {
    // With no handler the upload ends silently, and only a prepared copy has to be cleaned up; the
    // busy flag was already lowered by OnUploadFilePicked.
    if (isTemporary) EndUpload(file, true);
    return;
  }
  // Flag and loading bar are set before UploadAsset is called. Set afterwards, they would
  // overwrite the reset made by a handler that finishes at once, and the screen would stay busy.
  _isUploadingFile = true;
  SetLoadingBarProgress(0.0f);
  if (Engine::Node* bar = loadingBar.Get()) bar->SetActive(true);
  auto weak = Weak<DeridiriManager>();
  target->UploadAsset(
      file, std::nullopt,
      [weak, file, isTemporary] {
        DeridiriManager* self = weak.Get();
        if (!self) return;
        // Comes before the popup, so the bar is gone and a new upload is possible while the
        // message is still open.
        self->EndUpload(file, isTemporary);
        AbstractOrganizer* assets = self->Organizer(DeridiriScreenType::Objects);
        if (!assets || !assets->IsOpen()) {
          // The user has left the asset page: no message is shown, and the page is only marked as
          // outdated.
          if (assets) assets->isDirty = true;
          return;
        }
        auto weakAssets = assets->Weak<AbstractOrganizer>();
        OkPopup(self->popup.Get(), "CMS.Upload.Success.Title", "CMS.Upload.Success.Message", General::Icon::Mirvel,
                [weakAssets] {
                  // The reload starts when the user confirms. The list is redrawn in its callback,
                  // once the files are known, and only if the organizer still exists then.
                  Data::UploadDownloadManager::ReloadFileList([weakAssets] {
                    if (AbstractOrganizer* a = weakAssets.Get()) a->RefreshItemList(false);
                  });
                });
      },
      [weak, file, isTemporary](Data::UploadDownloadHandlerStatus status, const Data::UploadDownloadError&) {
        DeridiriManager* self = weak.Get();
        if (!self) return;
        self->EndUpload(file, isTemporary);
        // Only an unsupported file type has its own message; other failures share the generic one,
        // and the error details are not shown.
        OkPopup(self->popup.Get(), "CMS.Upload.Failure.Title",
                status == Data::UploadDownloadHandlerStatus::UnsupportedFileType ? "CMS.Upload.Failure.UnsupportedFile"
                                                                                  : "CMS.Upload.Failure.Generic",
                General::Icon::Mirvel);
      },
      [weak](float progress) {
        if (DeridiriManager* self = weak.Get()) self->SetLoadingBarProgress(progress);
      });
}

// Shared by success, failure and a missing handler. Only a temporary copy is deleted, never the
// file the user picked; the error_code overload keeps a failed removal from throwing.
void DeridiriManager::EndUpload(const std::string& file, bool isTemporary) {
  _isUploadingFile = false;
  if (Engine::Node* bar = loadingBar.Get()) bar->SetActive(false);
  if (!isTemporary) return;
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

// Offers deletion for one asset. The item is copied because the action runs after this call, when
// the referenced list data may have changed or gone.
void DeridiriManager::ToggleContextMenu(const ObjectItemData& asset) {
  UI::ContextMenuBehaviour* menu = contextMenu.Get();
  if (!menu) return;
  auto weak = Weak<DeridiriManager>();
  const ObjectItemData item = asset;
  UI::ContextMenuBehaviour::ContextItem entry;
  entry.title = Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrTerm("ContextMenu.DeleteObject");
  entry.icon = General::Icon::Trashcan;
  entry.action = [weak, item] {
    if (DeridiriManager* self = weak.Get()) self->ConfirmObjectDeletion(item);
  };
  // ShowContextMenu hides an open menu fully before it shows the new one.
  menu->ShowContextMenu({std::move(entry)});
}

// The step between the menu and DeleteObject: only Yes leads on, and without a popup window
// nothing is deleted, since nobody could be asked.
void DeridiriManager::ConfirmObjectDeletion(const ObjectItemData& asset) {
  General::IPopupWindow* window = popup.Get();
  if (!window) return;
  auto weak = Weak<DeridiriManager>();
  const Data::AssetListEntry entry = asset.entry;
  std::vector<General::PromptButton> buttons;
  buttons.emplace_back("Yes", [weak, entry] {
    if (DeridiriManager* self = weak.Get()) self->DeleteObject(entry);
  });
  buttons.emplace_back("No", [] {});
  window->Show("Popup.ConfirmObjectDeletion.Title", "Popup.ConfirmObjectDeletion.Message", std::move(buttons),
               General::Icon::Warning);
}

}  // namespace Mirvel::Editor
