// PoiStationEntry: one station row of the point-of-interest panel: title,
// distance (or the permission text), thumbnail with a spinner for slow
// loads, and tag cards. Its owners (the navigator block and the
// nearby-stations list) set Station and call Refresh; it subscribes to
// nothing. A tap selects the row's station on the map; a drag that starts on
// the row goes on to the enclosing scroll list, and the tap that ends such a
// drag selects nothing.
//
// Thumbnail requests are tagged with the station id they were made for: a
// texture that arrives after the row moved on to another station is dropped.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/IEventSystemHandler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class StationRecord;
}

namespace Mirvel::Engine {
class ContentSizeFitter;
class Node;
class RawImage;
class ScrollRect;
class Text;
class Texture2D;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class FlexibleGridLayoutGroup;
class RawImageAspectFitter;
class TagCardManager;

class PoiStationEntry : public Engine::Component,
                        public Engine::IDragHandler,
                        public Engine::IBeginDragHandler,
                        public Engine::IEndDragHandler,
                        public Engine::IPointerUpHandler,
                        public Engine::IPointerClickHandler,
                        public Engine::IPointerDownHandler,
                        public Engine::IPointerExitHandler,
                        public Engine::IPointerEnterHandler {
 public:
  static constexpr double kSpinnerDelay = 0.5;
  static constexpr double kDragReleaseDelay = 0.15;
  static constexpr float kSelectShowOffset = 125.0f;
  static constexpr const char* kStationChangedLog = "Station has changed while thumbnail was loading";
  static constexpr const char* kPermissionDeniedTerm = "LocationPermissionDenied.Title";

  Engine::WeakPtr<Engine::Text> stationTitle;
  Engine::WeakPtr<Engine::Text> distanceText;
  Engine::WeakPtr<Engine::RawImage> thumbnailImage;
  Engine::WeakPtr<Engine::Node> loadingWheel;
  std::shared_ptr<Engine::Texture2D> fallbackSprite;
  Engine::WeakPtr<TagCardManager> tagCardManager;
  Engine::Event<> onPointerClick;
  Engine::Event<> onPointerUp;
  Engine::Event<> onPointerDown;
  bool isDragging = false;

  const std::shared_ptr<Data::StationRecord>& Station() const { return _stationRecord; }
  // Shows the station (none clears it) and loads its thumbnail.
  void SetStation(std::shared_ptr<Data::StationRecord> station);
  // Redraws title, distance and tag cards from the current state.
  void Refresh();
  // Selects the row's station on the map and opens the sheet's navigation
  // bar; nothing while dragging or without a map marker for the station.
  void SelectStation();

  void OnDrag(Engine::PointerEventData& data) override;
  void OnBeginDrag(Engine::PointerEventData& data) override;
  void OnEndDrag(Engine::PointerEventData& data) override;
  void OnPointerUp(Engine::PointerEventData& data) override;
  void OnPointerClick(Engine::PointerEventData& data) override;
  void OnPointerDown(Engine::PointerEventData& data) override;
  void OnPointerExit(Engine::PointerEventData& data) override;
  void OnPointerEnter(Engine::PointerEventData& data) override;

 protected:
  void Awake() override;
  void Start() override;

 private:
  struct ThumbnailRequest {
    std::string stationID;
    bool settingThumbnail = true;
  };

  void LoadThumbnail();
  void SetThumbnail(std::shared_ptr<Engine::Texture2D> texture, ThumbnailRequest& request);
  void SetLoadingWheel(bool shown);
  void ReleaseDragLater();

  std::shared_ptr<Data::StationRecord> _stationRecord;
  Engine::WeakPtr<FlexibleGridLayoutGroup> _flexibleGridLayoutGroup;
  Engine::WeakPtr<Engine::ContentSizeFitter> _sizeFitter;
  Engine::ScheduleHandle loadingRoutine;
  Engine::WeakPtr<RawImageAspectFitter> _imageAspectRatioFitter;
  Engine::WeakPtr<Engine::ScrollRect> _scrollView;
};

}  // namespace Mirvel::UI
