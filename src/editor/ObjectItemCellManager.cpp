/*
 * Fills a catalogue cell from an item and acts on taps. SetData is the way in: it keeps the item,
 * writes the labels, decides whether the actions button shows, and calls PopulateWithValues, which
 * puts up the loading state and asks for the thumbnail. Thumbnail, progress and placement results
 * come back through callbacks that hold weak handles, since the cell or the screen may be gone by
 * then. The cover image serves both as a curtain over the loading picture and as the download's
 * progress bar.
 */
#include "editor/ObjectItemCellManager.h"

#include <vector>

#include "data/AssetOwnership.h"
#include "data/ILoginState.h"
#include "data/SceneObjectRecord.h"
#include "data/UserManager.h"
#include "data/images/ImageManager.h"
#include "editor/DeridiriManager.h"
#include "editor/EditorCollaborators.h"
#include "editor/ObjectOrganizer.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/Text.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Editor {

namespace {

// Tells whether something was cut, which TitleOf uses to choose its fallback. The search goes on
// from the place of the cut. An empty part ends the loop at once; it would otherwise match without
// end.
bool RemoveAll(std::string& text, const std::string& part) {
  bool removed = false;
  for (std::size_t at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
    removed = true;
  }
  return removed;
}

// `screen` may be null, because the download's answer can come after the screen is gone; the
// message is then dropped.
void Popup(DeridiriManager* screen, const char* title, const char* message, const char* button) {
  General::IPopupWindow* window = screen ? screen->popup.Get() : nullptr;
  if (!window) return;
  std::vector<General::PromptButton> buttons;
  buttons.emplace_back(button, [] {});
  window->Show(title, message, std::move(buttons), General::Icon::Warning);
}

}  // namespace

// For the project "Demo", a path below Content/Demo/Resources_moved/ is cut to "Tree.prefab". The
// same file of a project "Other" loses just the shorter prefix and shows as
// "Other/Resources_moved/Tree.prefab".
std::string ObjectItemCellManager::TitleOf(const std::string& description, const std::string& projectName) {
  std::string title = description;
  if (!RemoveAll(title, "Assets/_Mirvel/Content/" + projectName + "/Resources_moved/"))
    RemoveAll(title, "Assets/_Mirvel/Content/");
  return title;
}

void ObjectItemCellManager::SetData(std::shared_ptr<ObjectItemData> item) {
  data = std::move(item);
  // A null item leaves the labels as they were, but the menu and delete controls do nothing
  // without data.
  if (!data) return;
  objectType = data->type;
  const auto settings = General::ActiveProjectConfiguration::Current();
  if (Engine::Text* title = titleText.Get())
    title->SetText(TitleOf(data->description, settings ? settings->projectName : std::string()));
  if (Engine::Text* type = typeText.Get()) type->SetText(ObjectOrganizer::TypeName(data->type));
  if (Engine::Node* actions = actionsButton.Get()) {
    const DeridiriManager* screen = deridiriManager.Get();
    const Data::ILoginState* login = screen ? screen->loginState.Get() : nullptr;
    const std::string email = login && login->IsLoggedIn() ? login->LoggedInEmail() : std::string();
    actions->SetActive(data->isFromCMS && Data::SameEmail(data->rootUserFolder, email));
  }
  PopulateWithValues(*data);
  Refresh(true);
}

void ObjectItemCellManager::PopulateWithValues(const ObjectItemData& objectItem) {
  sceneObject = objectItem.sceneObject;
  if (Engine::RawImage* image = varevedodoImage.Get()) image->SetTexture(loadingTexture);
  if (Engine::Image* cover = loadingProgressBG.Get()) cover->SetFillAmount(1.0f);
  if (Engine::Node* spinner = loadingSpinner.Get()) spinner->SetActive(true);
  // Without a record there is nothing to ask for, and the cell stays in its loading state.
  if (!sceneObject) return;
  // Set before the request, so that the callback's comparison holds even if the answer comes
  // during the call.
  shownObjectId_ = sceneObject->objectID.Text();
  Data::ImageManager* images = Data::ImageManager::Instance();
  if (!images) return;
  auto weak = Weak<ObjectItemCellManager>();
  const std::string asked = shownObjectId_;
  images->recordThumbnails.GetThumbnail(
      sceneObject, [weak, asked](Data::IGenerateThumbnail::Results result, std::shared_ptr<Engine::Texture2D> texture) {
        ObjectItemCellManager* self = weak.Get();
        // A cell reused for another asset meanwhile keeps that asset's picture.
        if (!self || self->shownObjectId_ != asked || result != Data::IGenerateThumbnail::Results::Success) return;
        if (Engine::Node* spinner = self->loadingSpinner.Get()) spinner->SetActive(false);
        if (Engine::RawImage* image = self->varevedodoImage.Get()) {
          image->SetTexture(std::move(texture));
          image->SetAlpha(1.0f);
        }
        if (Engine::Image* cover = self->loadingProgressBG.Get()) cover->SetFillAmount(0.0f);
      });
}

// The order of the tests matters: a waiting picker takes the asset first, so picking works without
// calibrated AR. What follows needs calibration, no database reset under way, and a scene service.
void ObjectItemCellManager::OnSelect() {
  AbstractOrganizer* list = parentOrganizer.Get();
  if (!sceneObject || (list && list->isScrolling)) return;
  if (auto* catalog = dynamic_cast<ObjectOrganizer*>(list); catalog && catalog->DeliverSelection(sceneObject)) return;
  DeridiriManager* screen = deridiriManager.Get();
  IEditorAR* ar = screen ? screen->arCalibration.Get() : nullptr;
  if (!ar || !ar->IsAREnabled() || !ar->IsCalibrated()) {
    Popup(screen, "Popup.Error.Title", "Popup.Error.UncalibratedARObjectStation", "Button.Okay");
    return;
  }
  const auto settings = General::ActiveProjectConfiguration::Current();
  // `screen` cannot be null here, since `ar` was reached through it. With a login state of another
  // class the cast gives null and the reset test is skipped.
  const auto* users = dynamic_cast<const Data::UserManager*>(screen->loginState.Get());
  if (settings && settings->requireLogin && users && users->isResettingDatabase) return;
  IEditorScenes* scenes = screen->arScenes.Get();
  if (!scenes) return;
  auto weak = Weak<ObjectItemCellManager>();
  auto weakScreen = screen->Weak<DeridiriManager>();
  // The two callbacks hold different handles. Progress belongs to the cell, while the result
  // belongs to the screen, so a failed download is still reported after the cell is gone.
  scenes->DownloadAndPlaceObject(
      sceneObject,
      [weak](float progress) {
        if (ObjectItemCellManager* self = weak.Get())
          if (Engine::Image* cover = self->loadingProgressBG.Get()) cover->SetFillAmount(1.0f - progress);
      },
      [weakScreen](bool placed, const std::string& status, const std::string& error) {
        DeridiriManager* s = weakScreen.Get();
        if (placed) {
          if (s) s->Show(false);
          return;
        }
        Engine::Log::Info("Can't download object: " + status + " (" + error + ")");
        Popup(s, "Popup.Error.Title", "Popup.Error.DownloadFailed", "Button.Okay");
      });
}

void ObjectItemCellManager::ToggleContextMenu() {
  if (DeridiriManager* screen = deridiriManager.Get(); screen && data) screen->ToggleContextMenu(*data);
}

void ObjectItemCellManager::DeleteItem() {
  if (DeridiriManager* screen = deridiriManager.Get(); screen && data) screen->ConfirmObjectDeletion(*data);
}

}  // namespace Mirvel::Editor
