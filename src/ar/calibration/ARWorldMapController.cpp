/*
 * Moves world-map files between the app's data folder and the cloud store, for one station or for
 * the whole tour. Both directions first pass the station's file name through UsableName, so a
 * missing or refused name ends the transfer before any flag is set. The transfer flag then goes
 * up, the store is called, and its callback lowers the flag again, provided the controller still
 * exists. The tour-wide calls do nothing to map files while the project configuration has world
 * maps switched off.
 */
#include "ar/calibration/ARWorldMapController.h"

#include "data/DatabaseManager.h"
#include "data/StationRecord.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "platform/storage/FileNames.h"

namespace Mirvel::ARCalibration {

// Any double dot is refused, not just a parent folder step: "map.bin" passes, while
// "maps/map.bin", "../map.bin" and "map..bin" do not. A single "." is refused because it names the
// folder itself.
bool ARWorldMapController::IsPlainFileName(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
  if (name.find("..") != std::string::npos || name == ".") return false;
  return !Platform::Storage::HasControlCharacter(name);
}

// This only ever hides the button; with world maps on, it keeps the state the scene gave it.
void ARWorldMapController::Awake() {
  if (!WorldmapsOn())
    if (Engine::Node* button = worldmapLoadButton.Get()) button->SetActive(false);
}

bool ARWorldMapController::WorldmapsOn() const {
  auto settings = General::ActiveProjectConfiguration::Current();
  return settings && settings->useWorldmapsForCalibration;
}

std::optional<std::string> ARWorldMapController::UsableName(const Data::StationRecord& station) const {
  if (station.worldmapFilename.empty()) return std::nullopt;
  if (!IsPlainFileName(station.worldmapFilename)) {
    Engine::Log::Warning("station " + station.stationID +
                         ": its world-map file name is not a plain file name; fix it in the tour database "
                         "(no folders, no \"..\"); its world map is ignored");
    return std::nullopt;
  }
  return station.worldmapFilename;
}

std::optional<std::filesystem::path> ARWorldMapController::WorldmapPathFor(const Data::StationRecord& station) const {
  const std::optional<std::string> name = UsableName(station);
  if (!name) return std::nullopt;
  return GetWorld().DataFolder() / *name;
}

std::optional<std::filesystem::path> ARWorldMapController::CurrentWorldmapPath() const {
  Location::ContentManager* content = contentManager.Get();
  if (!content || !content->currentStation) return std::nullopt;
  return WorldmapPathFor(*content->currentStation);
}

void ARWorldMapController::UploadWorldmap(const Data::StationRecord& station) {
  const std::optional<std::string> name = UsableName(station);
  if (!name) return;
  worldMapIsUploading = true;
  IWorldMapStorage* store = storage.Get();
  if (!store) {
    // Without a store no callback will come to lower the flag, so it is lowered here.
    worldMapIsUploading = false;
    return;
  }
  store->UploadFromFile(GetWorld().DataFolder() / *name, *name,
                        [self = Weak<ARWorldMapController>()](bool ok, const std::string& error) {
                          ARWorldMapController* me = self.Get();
                          if (!me) return;
                          me->worldMapIsUploading = false;
                          if (!ok && !error.empty()) Engine::Log::Info("Error while uploading Worldmap. Reson: " + error);
                        });
}

// With an unusable name or no store, onFinish is dropped without being called, so a caller must
// not wait on it as a sign that the attempt is over.
void ARWorldMapController::DownloadWorldmap(const Data::StationRecord& station, std::function<void()> onFinish) {
  const std::optional<std::string> name = UsableName(station);
  if (!name) return;
  worldMapIsDownloading = true;
  IWorldMapStorage* store = storage.Get();
  if (!store) {
    worldMapIsDownloading = false;
    return;
  }
  store->DownloadToFile(*name, GetWorld().DataFolder() / *name,
                        [self = Weak<ARWorldMapController>(), onFinish = std::move(onFinish)](bool ok,
                                                                                               const std::string&) {
                          ARWorldMapController* me = self.Get();
                          if (!me) return;
                          // Cleared on failure too, so a later download is not taken as running.
                          me->worldMapIsDownloading = false;
                          if (ok && onFinish) onFinish();
                        });
}

void ARWorldMapController::DownloadWorldmaps() {
  if (!WorldmapsOn() || !databaseManager) return;
  Data::DatabaseManager* db = databaseManager();
  if (!db) return;
  const auto stations = db->stations();
  for (const auto& station : stations)
    if (station) DownloadWorldmap(*station);
}

// The database upload is started first and does not depend on the world-map setting. Its outcome
// is not looked at before the map files follow.
void ARWorldMapController::UploadAll() {
  if (uploadDatabase) uploadDatabase();
  if (!WorldmapsOn() || !databaseManager) return;
  Data::DatabaseManager* db = databaseManager();
  if (!db) return;
  const auto stations = db->stations();
  for (const auto& station : stations)
    if (station) UploadWorldmap(*station);
}

// The angle is written into the station before the database upload starts, so that the upload can
// carry it. No map file is transferred here. If the station or either manager is missing, the
// database is uploaded without a new angle.
void ARWorldMapController::SaveAndUploadWorldmap() {
  Location::CurrentLocationManager* location = currentLocationManager.Get();
  Location::ContentManager* content = contentManager.Get();
  if (location && content && content->currentStation)
    content->currentStation->angleZtoNorth = location->lastObjectsOriginOffset;
  if (uploadDatabase) uploadDatabase();
}

// The two transfer flags are left alone, since a transfer still under way lowers its own when it
// ends.
void ARWorldMapController::ResetState() {
  worldmapIsLoading = false;
  worldMapIsLoaded = false;
  worldmapMatched = false;
  isRelocalizing = false;
}

}  // namespace Mirvel::ARCalibration
