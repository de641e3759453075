#include "app/MiniMapScreen.h"

#include <map>
#include <memory>
#include <string>

#include "app/AppScenes.h"
#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/RectTransform.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "location/ContentManager.h"
#include "location/IStationMarkers.h"
#include "location/MapController.h"
#include "location/MiniMapViewController.h"
#include "location/StationMarkerBehaviour.h"
#include "location/UserLocationMarkerController.h"
#include "multiuser/GuideModeController.h"
#include "platform/map/MapView.h"
#include "platform/map/TileId.h"
#include "platform/media/ImageDecoder.h"
#include "ui/IPointOfInterestPanel.h"

namespace Mirvel::App {

Location::MiniMapViewController* BuildMiniMap(Engine::World& world, Engine::Node& canvas, Location::MapController& map,
                                              Location::ContentManager& content, ARCalibration::ARCalibrationManager& ar,
                                              Engine::WeakPtr<General::IPointOfInterestPanel> panel,
                                              Multiuser::GuideModeController& guide) {
  Engine::Node* node = world.CreateNode("MiniMap", &canvas);
  node->AddComponent<Engine::RectTransform>();
  node->AddComponent<Engine::CanvasGroup>();
  Engine::Node* picture = world.CreateNode("MapTexture", node);
  picture->AddComponent<Engine::RectTransform>();
  auto* image = picture->AddComponent<Engine::RawImage>();
  auto* mini = node->AddComponent<Location::MiniMapViewController>();
  mini->mapTexture = image->Weak<Engine::RawImage>();
  // Back to the map: AR closes.
  auto* back = UiNode(world, *node, "BackToMapButton")->AddComponent<Engine::Button>();
  mini->Listen(back->OnClick(), [weak = mini->Weak<Location::MiniMapViewController>()] {
    if (Location::MiniMapViewController* m = weak.Get()) m->BackToMapButtonClicked();
  });
  mini->mapController = map.Weak<Location::MapController>();
  mini->mapUIController = map.mapUIController;
  if (Engine::Node* marker = map.userLocationMarker.Get())
    if (auto* controller = marker->GetComponent<Location::UserLocationMarkerController>())
      mini->userMarker = controller->Weak<Location::UserLocationMarkerController>();
  auto weakContent = content.Weak<Location::ContentManager>();
  mini->isCalibrating = [weak = ar.Weak<ARCalibration::ARCalibrationManager>()] {
    ARCalibration::ARCalibrationManager* a = weak.Get();
    return a && a->IsCalibrating();
  };
  // Outside the guided flow no guide starts a tour: the visitor's own walk is the tour.
  mini->isTourStarted = [weak = guide.Weak<Multiuser::GuideModeController>()] {
    auto settings = General::ActiveProjectConfiguration::Current();
    if (settings && settings->appFlow != General::AppFlow::Guided) return true;
    Multiuser::GuideModeController* g = weak.Get();
    return g && g->isTourStarted();
  };
  mini->currentSceneIsFirstOfStation = [weakContent] {
    Location::ContentManager* c = weakContent.Get();
    const auto station = c ? c->CurrentStation() : nullptr;
    return station && !station->scenes.empty() && station->scenes.front() == c->CurrentScene();
  };
  mini->isCurrentStationUsingFreePlacement = [weakContent] {
    Location::ContentManager* c = weakContent.Get();
    return c && c->isCurrentStationUsingFreePlacement();
  };
  mini->hideSheet = [panel] {
    if (General::IPointOfInterestPanel* p = panel.Get(); p && p->IsShown()) p->Hide(true, {});
  };
  mini->showOtherStationMarkers = [weakMap = map.Weak<Location::MapController>(), weakContent](bool show) {
    Location::MapController* m = weakMap.Get();
    Location::IStationMarkers* markers = m ? m->stationMarkerSet.Get() : nullptr;
    Location::ContentManager* c = weakContent.Get();
    const auto current = c ? c->CurrentStation() : nullptr;
    if (!markers) return;
    auto settings = General::ActiveProjectConfiguration::Current();
    const Platform::Map::MapView* view = m->map.Get();
    for (const auto& weak : markers->StationMarkers()) {
      Location::StationMarkerBehaviour* marker = weak.Get();
      if (!marker || !marker->station || !marker->station->active) continue;
      if (current && marker->station->stationID.Text() == current->stationID.Text()) continue;
      marker->GetNode().SetActive(show);
      if (show && settings && view) marker->ShowMarker(view->Zoom() >= settings->fadeOutAtZoomLevel);
    }
  };
  mini->Listen(guide.OnTourStateChanged, [weak = mini->Weak<Location::MiniMapViewController>()] {
    if (Location::MiniMapViewController* m = weak.Get()) m->OnTourStateChanged();
  });
  // Tile pictures: each finished tile is decoded off the main thread and
  // kept while the map covers it.
  if (Platform::Map::MapView* view = map.map.Get()) {
    using Pictures = std::map<Platform::Map::TileId, std::shared_ptr<Engine::Texture2D>>;
    auto pictures = std::make_shared<Pictures>();
    mini->tilePicture = [pictures](const Platform::Map::TileId& id) -> const Engine::Texture2D* {
      const auto it = pictures->find(id);
      return it == pictures->end() ? nullptr : it->second.get();
    };
    mini->Listen(view->OnTileRemoved, [pictures](const Platform::Map::TileId& id) { pictures->erase(id); });
    mini->Listen(view->OnTileFinished, [&world, pictures, weakView = view->Weak<Platform::Map::MapView>(),
                                        flag = mini->Anchor().Flag()](const Platform::Map::TileId& id) {
      Platform::Map::MapView* v = weakView.Get();
      const Platform::Map::MapTile* tile = v ? v->FindTile(id) : nullptr;
      if (!tile) return;
      Platform::Media::ImageLimits limits;
      limits.maxSide = 1024;
      world.PostWork([file = tile->file, limits] { return Platform::Media::DecodeImageFile(file, limits); },
                     [pictures, weakView, id](Platform::Media::DecodedImage image) {
                       Platform::Map::MapView* v = weakView.Get();
                       const Platform::Map::MapTile* t = v ? v->FindTile(id) : nullptr;
                       if (!t || t->state != Platform::Map::TileState::Loaded || !image.texture) return;
                       (*pictures)[id] = std::move(image.texture);
                     },
                     flag);
    });
  }
  // What the picture shows, once per change: a walk reads that the map is on it.
  mini->Listen(mini->OnPictureChanged, [&world](const Location::MiniMapPictureCounts& c) {
    std::string line = "mini map: shows " + std::to_string(c.stationMarkers) + " station marker" +
                       (c.stationMarkers == 1 ? "" : "s");
    if (c.tiles > 0) line += ", " + std::to_string(c.tiles) + " tiles";
    if (c.userMarker) line += " and the user";
    Transcript::Of(world).Write(line);
  });
  map.isMiniMapVisible = [weak = mini->Weak<Location::MiniMapViewController>()] {
    Location::MiniMapViewController* m = weak.Get();
    return m && m->isVisible;
  };
  return mini;
}

}  // namespace Mirvel::App
