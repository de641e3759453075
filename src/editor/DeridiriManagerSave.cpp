// The save path of the content screen: write, ask, sync, upload, export.
#include <memory>
#include <string>
#include <vector>

#include "data/Access.h"
#include "data/DatabaseManager.h"
#include "data/ILoginState.h"
#include "data/IMultipeerManager.h"
#include "data/UserManager.h"
#include "editor/DeridiriManager.h"
#include "editor/EditorCollaborators.h"
#include "editor/IEditToolbarState.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "platform/localization/LanguageSource.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Editor {

// allowNotLoggedIn skips both the access check and the login check. Otherwise the persona needs
// the Deridiri access, and a login counts only if the project requires it: with requireLogin set
// and nobody logged in the result is false, with no active configuration it is true.
bool DeridiriManager::MaySave(bool allowNotLoggedIn) const {
  if (allowNotLoggedIn) return true;
  if (!Data::UserManager::CurrentPersona()->Can(Data::Access::Deridiri)) return false;
  const auto settings = General::ActiveProjectConfiguration::Current();
  return !(settings && settings->requireLogin) || IsLoggedIn();
}

// Writes the database whether or not an edit is flagged; OnSaved then decides from the change
// flags if the user is asked and the guests are served. The three arguments travel through the
// callback, since the upload prompt needs them later.
void DeridiriManager::SaveChanges(bool sendDatabase, bool allowNotLoggedIn, bool forceReplaceTerms) {
  Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr;
  if (db && MaySave(allowNotLoggedIn)) {
    auto weak = Weak<DeridiriManager>();
    // A copy for the guests bears a new timestamp: a guest that holds this
    // tour already (its timestamp equal) would ignore the edits otherwise.
    const auto settings = General::ActiveProjectConfiguration::Current();
    const bool stamp = sendDatabase && settings && settings->useMultipeerGuideSync;
    db->SaveFile(stamp, [weak, sendDatabase, allowNotLoggedIn, forceReplaceTerms](Data::DatabaseTextResult result) {
      if (DeridiriManager* self = weak.Get()) self->OnSaved(result, sendDatabase, allowNotLoggedIn, forceReplaceTerms);
    });
  }
  // Outside the permission check: the editing aids are hidden even when nothing may be saved, and
  // without waiting for the save's callback.
  if (IEditorScenes* scenes = arScenes.Get())
    if (Engine::Node* root = scenes->CurrentSceneRoot()) {
      scenes->HideSceneOriginBoxInScene(*root);
      scenes->HideNavigationTargetObjectInScene(*root);
    }
}

// Follows a finished save: refreshes the map and panel, asks about the cloud upload and sends the
// text to the guests. With neither change flag set all of this is skipped, the sending included.
void DeridiriManager::OnSaved(const Data::DatabaseTextResult& result, bool sendDatabase, bool allowNotLoggedIn,
                              bool forceReplaceTerms) {
  if (!dataChanged && !termDataChanged) return;
  // While editing goes on the flags stay set, so a later save asks instead.
  // EditToolbar::OnDoneButton therefore hides the toolbar before it calls SaveChanges.
  if (const IEditToolbarState* toolbar = editToolbar.Get(); toolbar && toolbar->IsShown()) return;

  const auto settings = General::ActiveProjectConfiguration::Current();
  // With AR on, the current station is left alone.
  if (!IsAREnabled() && settings && settings->autoSetClosestStationCurrent)
    if (IEditorMap* m = map.Get()) m->FindAndSetClosestStation(true);
  if (IEditorPanel* panel = poiPanel.Get()) panel->PopulateAll();

  if (General::IPopupWindow* window = popup.Get()) {
    auto weak = Weak<DeridiriManager>();
    std::vector<General::PromptButton> buttons;
    buttons.emplace_back("Button.Yes", [weak, allowNotLoggedIn, forceReplaceTerms] {
      if (DeridiriManager* self = weak.Get()) self->OnUploadAccepted(allowNotLoggedIn, forceReplaceTerms);
    });
    buttons.emplace_back("Button.No");
    window->Show("Popup.UploadDatabase.Title", "Popup.UploadDatabase.Message", std::move(buttons),
                 General::Icon::Warning);
  }
  // Cleared without waiting for the answer, so refusing the upload does not bring the same
  // question back for these edits. termDataChanged is not cleared here: after a No to changed
  // terms it is still set, passes the check at the top on the next save and leads to a new prompt.
  dataChanged = false;
  dataDeleted = false;

  if (!(settings && settings->useMultipeerGuideSync && sendDatabase)) return;
  // Without a text (nothing loaded, or the snapshot did not serialise) the
  // guests would only be handed a database they cannot read.
  if (result.json.empty()) {
    Engine::Log::Warning("Not sending the database to the guests: the save produced no text (" + result.error + ")");
    return;
  }
  if (Data::IMultipeerManager* channel = multipeerManager.Get()) {
    Data::TourCommandParam param;
    param.stringParam = result.json;
    channel->SendSyncedCommand(Data::TourCommandType::setDatabase, param, 0.0f, true, "", true);
  }
}

// The upload and the term export are independent: a missing uploader is only logged, and changed
// terms are exported all the same, without waiting for the upload's outcome.
void DeridiriManager::OnUploadAccepted(bool allowNotLoggedIn, bool forceReplaceTerms) {
  if (IDatabaseUploader* uploader = databaseUploader.Get())
    uploader->UploadDatabase(allowNotLoggedIn);
  else
    Engine::Log::Warning("The database was not uploaded: no cloud storage is set up");
  if (termDataChanged) ExportTerms(forceReplaceTerms);
}

void DeridiriManager::ExportTerms(bool replace) {
  // Cleared before the export starts, not on success: terms edited while it runs set the flag
  // again, and a late clear would lose them. The paths that fail put it back.
  termDataChanged = false;
  using Platform::Localization::LanguageSource;
  using Platform::Localization::SpreadsheetResult;
  LanguageSource* source = Platform::Localization::LocalizationManager::Of(GetWorld()).FirstSource();
  if (!source) {
    Engine::Log::Warning("The changed terms were not exported: there is no term source");
    termDataChanged = true;
    return;
  }
  auto weak = Weak<DeridiriManager>();
  source->ExportToSpreadsheet(
      replace ? Platform::Localization::TermMergeMode::Replace : Platform::Localization::TermMergeMode::Merge,
      [weak](SpreadsheetResult outcome, const std::string& error) {
        // Leaves the flag as it is, since it may have been set by a newer edit in the meantime.
        if (outcome == SpreadsheetResult::Success) return;
        Engine::Log::Warning(std::string("The changed terms were not exported (") +
                             Platform::Localization::ToString(outcome) + "): " + error);
        // Kept for the next accepted upload, which exports again.
        if (DeridiriManager* self = weak.Get()) self->termDataChanged = true;
      });
}

}  // namespace Mirvel::Editor
