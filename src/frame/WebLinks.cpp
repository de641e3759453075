/*
 * Decides by scheme and form whether an address may be opened, and hands accepted ones to the
 * device. OpenWebLink and OpenTextLink each pair a test with the wording for its warning and pass
 * both to Open, which either logs and refuses or calls OpenURL. The tests are plain string checks
 * without side effects, so they can also be asked on their own.
 */
#include "frame/WebLinks.h"

#include <algorithm>
#include <cctype>

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/device/SimulatedDevice.h"

namespace Mirvel::General {

namespace {

// Without a colon the result is empty, which matches none of the accepted schemes.
std::string LowerScheme(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme(address.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

// Bytes are compared as unsigned: with a signed char, UTF-8 bytes above 0x7f would be negative and
// count as blanks.
bool HasNoBlanks(std::string_view address) {
  return std::none_of(address.begin(), address.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

bool Open(Engine::World& world, const std::string& address, bool allowed, const char* what) {
  if (!allowed) {
    const std::string scheme = LowerScheme(address);
    // Whatever stands before the first colon counts as the scheme, which may be long text, so the
    // log line shows at most 16 characters of it.
    world.GetLog().Write(Engine::LogLevel::Warning, std::string("Not opening a link from tour data that is not ") +
                                                        what + " (scheme \"" +
                                                        (scheme.size() <= 16 ? scheme : scheme.substr(0, 16) + "...") +
                                                        "\")");
    return false;
  }
  Platform::Device::SimulatedDevice::Of(world).OpenURL(address);
  return true;
}

}  // namespace

bool IsWebLink(std::string_view address) {
  const std::string scheme = LowerScheme(address);
  if (scheme != "http" && scheme != "https") return false;
  const std::string_view rest = address.substr(scheme.size() + 1);
  if (rest.size() < 3 || rest.substr(0, 2) != "//") return false;
  const char first = rest[2];
  // A host must follow.
  if (first == '/' || first == '?' || first == '#' || first == ':' || first == '@') return false;
  return HasNoBlanks(address);
}

bool IsTextLink(std::string_view address) {
  if (IsWebLink(address)) return true;
  const std::string scheme = LowerScheme(address);
  if (scheme != "mailto" && scheme != "tel") return false;
  // "tel:" has 4 characters, not more than 3 + 1, and is refused; "tel:1" has 5 and passes.
  return address.size() > scheme.size() + 1 && HasNoBlanks(address);
}

bool OpenWebLink(Engine::World& world, const std::string& address) {
  return Open(world, address, IsWebLink(address), "http or https");
}

bool OpenTextLink(Engine::World& world, const std::string& address) {
  return Open(world, address, IsTextLink(address), "http, https, mailto or tel");
}

}  // namespace Mirvel::General
