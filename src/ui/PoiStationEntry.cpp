/*
 * Fills one row with a station's title, distance, tags and thumbnail, and selects that station on
 * a click. SetStation stores the record, has Refresh write the texts and tags, then starts a
 * thumbnail load with a delayed spinner. Each load has its own request object, shared by the
 * arrival callback and the spinner timer, so an answer for a station the row no longer shows is
 * dropped. Drags are passed on to the enclosing scroll rect, and isDragging keeps them from
 * counting as a selection.
 */
#include "ui/PoiStationEntry.h"

#include "data/StationRecord.h"
#include "engine/ContentSizeFitter.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/ScrollRect.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/FlexibleGridLayoutGroup.h"
#include "ui/IPoiStationRowsEnvironment.h"
#include "ui/RawImageAspectFitter.h"
#include "ui/TagCardManager.h"

namespace Mirvel::UI {

namespace {

Platform::Localization::LocalizationManager& Terms(Engine::World& world) {
  return Platform::Localization::LocalizationManager::Of(world);
}

}  // namespace

void PoiStationEntry::Awake() {
  if (auto* manager = tagCardManager.Get())
    if (auto* grid = manager->GetNode().GetComponent<FlexibleGridLayoutGroup>())
      _flexibleGridLayoutGroup = grid->Weak<FlexibleGridLayoutGroup>();
}

void PoiStationEntry::Start() {
  if (auto* scroll = GetNode().GetComponentInParent<Engine::ScrollRect>(true))
    _scrollView = scroll->Weak<Engine::ScrollRect>();
}

// A null record leaves the texts and the thumbnail as they were; a load still under way is then
// ignored when it arrives.
void PoiStationEntry::SetStation(std::shared_ptr<Data::StationRecord> station) {
  _stationRecord = std::move(station);
  Refresh();
  if (!_stationRecord) return;
  // Stops the spinner timer of the previous station's load before the new one starts, as
  // loadingRoutine holds only one timer.
  GetWorld().GetScheduler().Abort(loadingRoutine);
  SetLoadingWheel(false);
  LoadThumbnail();
}

void PoiStationEntry::LoadThumbnail() {
  auto request = std::make_shared<ThumbnailRequest>();
  request->stationID = _stationRecord->stationID;
  auto self = Weak<PoiStationEntry>();
  auto arrived = [self, request](Core::Results result, std::shared_ptr<Engine::Texture2D> texture) {
    auto* s = self.Get();
    if (!s) return;
    // If the row asked for station 7 and was then given station 9, the answer for 7 ends here: it
    // clears only its own request's flag and leaves the picture and the spinner of 9 alone.
    if (!s->_stationRecord || s->_stationRecord->stationID != request->stationID) {
      s->GetWorld().GetLog().Write(Engine::LogLevel::Info, kStationChangedLog);
      request->settingThumbnail = false;
      return;
    }
    s->SetThumbnail(result == Core::Results::Success ? std::move(texture) : nullptr, *request);
  };
  if (auto* env = IPoiStationRowsEnvironment::Registered(GetWorld()))
    env->GetThumbnail(_stationRecord, std::move(arrived));
  else
    arrived(Core::Results::Failure, nullptr);  // nothing can load it: the fallback at once
  // The callback may already have run inside the call, as it does in the branch without an
  // environment, so the row is looked up again before its members are used.
  if (!self.Get()) return;
  // Only a slow load shows the spinner.
  loadingRoutine = GetWorld().GetScheduler().After(
      kSpinnerDelay,
      [self, request] {
        // When the answer came before this timer was set, SetThumbnail could not abort it; the
        // request's cleared flag then keeps the spinner hidden.
        auto* s = self.Get();
        if (s && request->settingThumbnail && s->loadingWheel.Get()) s->SetLoadingWheel(true);
      },
      Anchor().Flag());
}

void PoiStationEntry::SetThumbnail(std::shared_ptr<Engine::Texture2D> texture, ThumbnailRequest& request) {
  // Cleared before the image check, so that even a row without an image does not get a spinner
  // from the pending timer.
  request.settingThumbnail = false;
  auto* image = thumbnailImage.Get();
  if (!image) return;
  if (texture) {
    image->SetTexture(std::move(texture));
    // Full alpha is set each time, because the row may still carry the half-transparent colour of
    // the fallback from an earlier station.
    image->SetColor({1.0f, 1.0f, 1.0f, 1.0f});
  } else {
    image->SetTexture(fallbackSprite);
    image->SetColor({1.0f, 1.0f, 1.0f, 0.5f});
    SetLoadingWheel(false);
  }
  if (!_imageAspectRatioFitter.Get())
    if (auto* fitter = image->GetNode().GetComponent<RawImageAspectFitter>())
      _imageAspectRatioFitter = fitter->Weak<RawImageAspectFitter>();
  if (auto* fitter = _imageAspectRatioFitter.Get()) fitter->UpdateAspectRatio();
  GetWorld().GetScheduler().Abort(loadingRoutine);
  SetLoadingWheel(false);
}

void PoiStationEntry::SetLoadingWheel(bool shown) {
  if (auto* wheel = loadingWheel.Get()) wheel->SetActive(shown);
}

// Safe to repeat for the same record: it rewrites texts and tags but does not load the thumbnail,
// which only SetStation starts.
void PoiStationEntry::Refresh() {
  if (IsDestroying() || GetNode().IsDestroying()) return;
  if (!_sizeFitter.Get())
    if (auto* fitter = GetNode().GetComponent<Engine::ContentSizeFitter>())
      _sizeFitter = fitter->Weak<Engine::ContentSizeFitter>();
  if (auto* fitter = _sizeFitter.Get()) fitter->SetEnabled(true);
  if (auto* distance = distanceText.Get()) distance->SetResizeTextForBestFit(true);

  if (!_stationRecord || _stationRecord->stationID.empty()) return;
  const Data::StationRecord& station = *_stationRecord;
  if (auto* title = stationTitle.Get()) title->SetText(Terms(GetWorld()).GetTranslationOrTerm(station.titleTerm));

  if (auto* env = IPoiStationRowsEnvironment::Registered(GetWorld()); env && distanceText.Get()) {
    // Three outcomes: with a known location the distance is written; with permission but no
    // location yet the text stays as it is; with permission denied a translated notice replaces
    // it.
    if (!env->IsLocationPermissionDenied()) {
      if (auto from = env->LastUserLocationForClosestStations()) {
        const float metres = static_cast<float>(
            env->GeoDistance(from->latitude, from->longitude, station.latitude, station.longitude));
        distanceText.Get()->SetText(env->FormatDistance(metres));
      }
    } else {
      distanceText.Get()->SetText(Terms(GetWorld()).GetTranslationOrEmpty(kPermissionDeniedTerm));
    }
  }

  if (auto* manager = tagCardManager.Get()) {
    manager->GetNode().SetActive(true);
    if (auto* grid = _flexibleGridLayoutGroup.Get()) grid->SetDirty();
    manager->SetOrUpdateTagCards(station);
  }
}

// Returns early while isDragging is set, so a click that arrives during a drag selects nothing.
void PoiStationEntry::SelectStation() {
  if (isDragging || !_stationRecord) return;
  auto* env = IPoiStationRowsEnvironment::Registered(GetWorld());
  if (!env) return;
  // The touch makes the station current, which rebuilds the nearby list:
  // this row may then show no station, or another one, or be gone. What the
  // selection needs is taken now, and the row is not touched afterwards.
  const std::shared_ptr<Data::StationRecord> station = _stationRecord;
  // A touch that reports false ends the selection here, with neither the panel shown nor analytics
  // sent.
  if (!env->TouchStationMarker(station->stationID)) return;
  env->ShowPanel(true, false, kSelectShowOffset);
  env->SendSelectStationFromNearbyListAnalytics(*station);
}

// The row receives the drag itself, so it passes the event on; otherwise a drag begun on a row
// would not scroll the list.
void PoiStationEntry::OnBeginDrag(Engine::PointerEventData& data) {
  isDragging = true;
  if (auto* scroll = _scrollView.Get()) scroll->OnBeginDrag(data);
}

// When the enclosing list is a PoiScrollRect, its override runs here, so the drag reaches the
// sheet's controller as well.
void PoiStationEntry::OnDrag(Engine::PointerEventData& data) {
  if (auto* scroll = _scrollView.Get()) scroll->OnDrag(data);
}

void PoiStationEntry::OnEndDrag(Engine::PointerEventData& data) {
  isDragging = false;
  if (auto* scroll = _scrollView.Get()) scroll->OnEndDrag(data);
}

// Clears the flag after a delay rather than at once, so a click delivered shortly after the
// pointer is released can still find it set, unless OnEndDrag has cleared it by then.
void PoiStationEntry::ReleaseDragLater() {
  auto self = Weak<PoiStationEntry>();
  (void)GetWorld().GetScheduler().After(
      kDragReleaseDelay,
      [self] {
        if (auto* s = self.Get()) s->isDragging = false;
      },
      Anchor().Flag());
}

void PoiStationEntry::OnPointerUp(Engine::PointerEventData&) {
  ReleaseDragLater();
  onPointerUp.Raise();
}

// Leaving or entering the row during a drag also schedules the release, so the flag does not
// depend on a drag end or pointer up reaching this row.
void PoiStationEntry::OnPointerExit(Engine::PointerEventData&) {
  if (isDragging) ReleaseDragLater();
}

void PoiStationEntry::OnPointerEnter(Engine::PointerEventData&) {
  if (isDragging) ReleaseDragLater();
}

void PoiStationEntry::OnPointerDown(Engine::PointerEventData&) { onPointerDown.Raise(); }

void PoiStationEntry::OnPointerClick(Engine::PointerEventData&) {
  // Keep this row alive-checked: selecting may rebuild the sheet.
  auto self = Weak<PoiStationEntry>();
  SelectStation();
  if (auto* s = self.Get()) s->onPointerClick.Raise();
}

}  // namespace Mirvel::UI
