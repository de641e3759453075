// Switching the AR content to another station without leaving the camera
// view (the developer station switch and room recognition): the panel held
// back, AR off, every scene deleted, the target made current with its first
// scene and built at the last global position; once built, the panel is
// allowed again, AR is switched on and `onBuilt` runs.
// The demo order guard keeps station "001" until "002" is next and "002"
// until its scene is visible: the current station is rebuilt instead.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Mirvel::Data {
class StationRecord;
}

namespace Mirvel::ARCalibration {

class ARCalibrationManager;

enum class StationSwitchResult { Started, Initializing, NotFound, Guarded };

// Finds the first station with `stationId` in the manager's database.
std::shared_ptr<Data::StationRecord> FindStation(ARCalibrationManager& ar, const std::string& stationId);

// `target` may be null (then NotFound, nothing changes). A build under way:
// Initializing, nothing changes. Guarded: the current station is rebuilt.
StationSwitchResult SwitchStationContent(ARCalibrationManager& ar, std::shared_ptr<Data::StationRecord> target,
                                         std::function<void()> onBuilt);

}  // namespace Mirvel::ARCalibration
