// The transcript's words for the app's states, permissions and places, shared
// by the scene builders that write transcript lines and by the scenarios
// that name the same things.
// Thread rules: pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frame/AppStatus.h"

namespace Mirvel::App {

// A permission key of the simulated device from a scenario's name ("camera",
// "location", "microphone", "gallery.read", "gallery.write" or a full
// "android.permission." string); none for anything else.
std::optional<std::string> PermissionKey(std::string_view name);
// The scenario's name for a permission key ("camera"), else the key.
std::string PermissionName(std::string_view key);
// Degrees as the transcript writes them: five decimals ("48.20850").
std::string DegreesText(double value);

// The states as scenarios and the transcript name them ("map", "sceneVisible").
const char* UIStateText(General::AppStatus::AppUIState state);
const char* ARStateText(General::AppStatus::ARState state);

}  // namespace Mirvel::App
