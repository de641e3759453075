// WebLinks: opening an address that came with tour data in the device's
// browser or its mail and phone apps. Tour data is edited by many hands and
// other schemes (file:, intent:, javascript:, app deep links) could reach
// far more of the device than a web page, so only a short list of schemes is
// opened: http and https for buttons and podcast addresses, and also mailto
// and tel for links inside texts. A refused address is logged by its scheme
// only. Thread rules: main thread only.
#pragma once

#include <string>
#include <string_view>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::General {

// True for an absolute http or https address with a host (scheme in any case).
bool IsWebLink(std::string_view address);
// True for a web link, or a mailto: or tel: address with something after the
// colon; no whitespace or control characters anywhere.
bool IsTextLink(std::string_view address);
// Opens the address when IsWebLink; otherwise writes a warning and opens
// nothing. Returns whether it was opened.
bool OpenWebLink(Engine::World& world, const std::string& address);
// The same for a link inside a text, with IsTextLink.
bool OpenTextLink(Engine::World& world, const std::string& address);

}  // namespace Mirvel::General
