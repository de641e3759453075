// WebLinks: opening an address that came with tour data (a button of a
// notification or popup, a podcast address) in the device's browser. Only
// http and https addresses are opened: tour data is edited by many hands and
// other schemes (file:, intent:, javascript:, app deep links) could reach
// far more of the device than a web page. A refused address is logged by
// its scheme only. Thread rules: main thread only.
#pragma once

#include <string>
#include <string_view>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Location {

// True for an absolute http or https address with a host (scheme in any case).
bool IsWebLink(std::string_view address);
// Opens the address in the world's browser when IsWebLink; otherwise writes
// a warning and opens nothing. Returns whether it was opened.
bool OpenWebLink(Engine::World& world, const std::string& address);

}  // namespace Mirvel::Location
