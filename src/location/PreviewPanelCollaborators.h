// PreviewPanelCollaborators: what the station preview panel and its entry
// gate call of later subsystems, each as the least they call: the
// guided-tour command channel, AR calibration, the content cache check, the
// picture service and the full-screen media viewer. The scene builder sets
// weak handles to them on the panel; an unset or gone handle gets the
// neutral behaviour written next to each. Thread rules: main thread only;
// every completion runs on the main thread, at most once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "data/UploadDownloadManager.h"

namespace Mirvel::Data {
class SceneObjectRecord;
class SceneRecord;
class StationRecord;
}  // namespace Mirvel::Data
namespace Mirvel::Engine {
class Texture2D;
}

namespace Mirvel::Location {

// The guided-tour command channel. Without one, entering a station is done
// on this device alone (current station and scene set, AR switched on).
class IStationCommandChannel {
 public:
  virtual ~IStationCommandChannel() = default;
  // Makes the station current and switches AR on, on this device and the
  // guided ones (nothing for an empty id).
  virtual void SyncedSetCurrentStation(const std::string& stationId) = 0;
  // Shows or hides the idle screen on the guided devices.
  virtual void SyncedShowIdleScreen(bool shown) = 0;
  // The channel's usual delay before a synced command runs, in seconds.
  virtual float DefaultSyncDelay() const = 0;
  // Opens the image or video at `mediaPath` full screen on every device,
  // this one included, `delaySeconds` from now, sent reliably.
  virtual void SendShowFullScreenMedia(const std::string& mediaPath, float delaySeconds) = 0;
};

// AR calibration as the gate reads it. Without one, no station counts as a
// cloud-anchor station and the local hand-over cannot switch AR on.
class IGateARCalibration {
 public:
  virtual ~IGateARCalibration() = default;
  // The current station is calibrated with cloud anchors.
  virtual bool UseCloudAnchors() const = 0;
  virtual bool UseCloudAnchorsForStation(const Data::StationRecord& station) const = 0;
  // Enters AR for the current station (with its onboarding, loading screen
  // and warm-up), as the guided-tour command that sets a station does.
  virtual void StartAR() = 0;
};

// Whether a station's content is on the device. Without one, the data
// layer's content sources are asked (UploadDownloadManager).
class IStationContentCache {
 public:
  virtual ~IStationContentCache() = default;
  virtual void CheckIfStationContentCached(const Data::StationRecord& station,
                                           std::function<void(Data::UploadDownloadManager::CacheStatus)> done) = 0;
};

// Pictures for the media tiles. Each completion runs once, later or inside
// the call, with none when there is no picture. Without a service no tile
// gets a picture, so none is added.
class IPreviewImages {
 public:
  using TextureDone = std::function<void(std::shared_ptr<Engine::Texture2D>)>;
  virtual ~IPreviewImages() = default;
  virtual void GetImageForObject(const Data::SceneObjectRecord& object, bool generateThumbnail, TextureDone done) = 0;
  // Trigger-warning images are not taken.
  virtual void GetFirstThumbnailForScene(const Data::SceneRecord& scene, TextureDone done) = 0;
  virtual void GetBlurredImageForObject(const Data::SceneObjectRecord& object, TextureDone done) = 0;
};

// The full-screen media viewer's title. Without one, no title is set.
class IFullscreenMediaTitle {
 public:
  virtual ~IFullscreenMediaTitle() = default;
  virtual void SetMediaTitleText(const std::string& text) = 0;
};

}  // namespace Mirvel::Location
