// ARWorldMapController: a station's world-map file between the device's
// data folder and the cloud store, and the flags of world-map
// relocalization. Relocalizing with a world map is not available on this
// platform: Supported is false, LoadWorldmap does nothing,
// OnWorldmapRelocalized is never raised and worldmapMatched stays false.
//
// Guarantees: a file name from the database is used only when it is a plain
// file name (no path separator, no ".."), so a tour file can never make the
// app read, write or upload outside its data folder; such a station has no
// world map. Each transfer's flag is cleared when it ends, also on failure.
// Owner: a scene component. Thread rules: main thread only; transfers
// answer on the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ar/calibration/ARCalibrationCollaborators.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class DatabaseManager;
class StationRecord;
}  // namespace Mirvel::Data
namespace Mirvel::Location {
class ContentManager;
class CurrentLocationManager;
}  // namespace Mirvel::Location

namespace Mirvel::ARCalibration {

class ARWorldMapController : public Engine::Component {
 public:
  static constexpr bool Supported = false;

  // Set by the scene builder.
  Engine::WeakPtr<Engine::Node> worldmapLoadButton;
  Engine::WeakPtr<IWorldMapStorage> storage;
  Engine::WeakPtr<Location::ContentManager> contentManager;
  Engine::WeakPtr<Location::CurrentLocationManager> currentLocationManager;
  std::function<Data::DatabaseManager*()> databaseManager;
  // Uploads the tour database (the account side sets it); none: not uploaded.
  std::function<void()> uploadDatabase;

  Engine::Event<> OnWorldmapRelocalized;
  bool isRelocalizing = false;
  bool worldMapIsUploading = false;
  bool worldMapIsDownloading = false;
  bool worldmapIsLoading = false;
  bool worldMapIsLoaded = false;
  bool worldmapMatched = false;

  // A name that stays inside the folder it is joined to.
  static bool IsPlainFileName(const std::string& name);
  // The station's file in the data folder; none without a usable name.
  std::optional<std::filesystem::path> WorldmapPathFor(const Data::StationRecord& station) const;
  std::optional<std::filesystem::path> CurrentWorldmapPath() const;

  void UploadWorldmap(const Data::StationRecord& station);
  // onFinish runs on success only.
  void DownloadWorldmap(const Data::StationRecord& station, std::function<void()> onFinish = {});
  void DownloadWorldmaps();
  void UploadAll();
  void SaveAndUploadWorldmap();
  void ResetState();
  void LoadWorldmap() {}

 protected:
  void Awake() override;

 private:
  bool WorldmapsOn() const;
  // Logs why a station's name is refused.
  std::optional<std::string> UsableName(const Data::StationRecord& station) const;
};

}  // namespace Mirvel::ARCalibration
