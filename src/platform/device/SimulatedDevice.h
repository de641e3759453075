// SimulatedDevice: what the platform reports about the device the app runs
// on: screen and display, processor, memory, graphics capabilities and the
// memory the app has allocated. On this platform it is simulated, so the host
// (mirvel) and tests set any field; the defaults describe a current, fast
// handheld phone in portrait.
//
// One per world (a world service, SimulatedDevice::Of(world)): two worlds are
// two devices. Current() reads the current world's; with no world current a
// device with the defaults answers. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Device {

enum class DeviceKind { Handheld, Desktop, Console, Unknown };

// The texture formats whose support the app asks about.
enum class GraphicsFormat { RGBA8_SRGB, RGBA8_UNorm, ASTC6x6_SRGB, ASTC6x6_UNorm, ETC2_RGBA8_SRGB, ETC2_RGBA8_UNorm };

class SimulatedDevice {
 public:
  static SimulatedDevice& Of(Engine::World& world);
  // The current world's device, else a shared device with the defaults.
  static const SimulatedDevice& Current();

  // The app's screen (window) in pixels, and its dots per inch as reported
  // (0 when the platform cannot tell).
  int screenWidth = 1170;
  int screenHeight = 2532;
  float dpi = 460.0f;
  // The display's current resolution, which may differ from the window's.
  int displayWidth = 1170;
  int displayHeight = 2532;

  DeviceKind deviceKind = DeviceKind::Handheld;
  int processorCount = 6;
  int processorFrequencyMHz = 3100;
  // System memory in whole megabytes.
  int systemMemoryMB = 6144;
  int graphicsShaderLevel = 50;
  bool supportsComputeShaders = true;
  std::set<GraphicsFormat> sampledFormats = {GraphicsFormat::RGBA8_SRGB,   GraphicsFormat::RGBA8_UNorm,
                                             GraphicsFormat::ASTC6x6_SRGB, GraphicsFormat::ASTC6x6_UNorm,
                                             GraphicsFormat::ETC2_RGBA8_SRGB, GraphicsFormat::ETC2_RGBA8_UNorm};
  // Bytes the app has allocated, as the platform's memory statistics say.
  std::int64_t allocatedMemoryBytes = 0;
  // The music stream's volume as the audio service reports it: a step index
  // and the highest step.
  int musicVolumeIndex = 10;
  int musicVolumeMaxIndex = 15;

  // Sets the window and the display to the same size, the common case.
  // The engine's screen (Engine::Screen) follows, and this device follows
  // the engine's screen when it turns; write the fields above directly only
  // for what the engine does not read.
  void SetScreen(int width, int height, float dotsPerInch);
  bool CanSample(GraphicsFormat format) const { return sampledFormats.count(format) != 0; }
  bool IsHandheld() const { return deviceKind == DeviceKind::Handheld; }

  // The system browser: the addresses handed to it, in order. The app
  // decides what it may open; the device opens whatever it is given.
  void OpenURL(std::string url) { openedURLs.push_back(std::move(url)); }
  std::vector<std::string> openedURLs;

 private:
  Engine::World* world_ = nullptr;  // the world whose service this is
  bool settingScreen_ = false;
};

}  // namespace Mirvel::Platform::Device
