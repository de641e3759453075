/*
 * Pins down how a simulated device's screen and hardware figures turn into a device type, a screen
 * class and a fast-or-slow verdict. The first test passes a device in directly. The other two
 * create a World and change the device it owns, because the calls without a device argument find
 * it through the current world. The speed check also writes its result to a field and to a global
 * shader value, so those two are checked along with the return value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engine/World.h"
#include "engine/GlobalShaderProperties.h"
#include "frame/MobileDeviceInfo.h"
#include "platform/device/SimulatedDevice.h"

namespace Mirvel::General::Testing {
namespace {

using Engine::World;
using Platform::Device::DeviceKind;
using Platform::Device::GraphicsFormat;
using Platform::Device::SimulatedDevice;
using Type = MobileDeviceInfo::MobileDeviceType;
using Class = MobileDeviceClassByScreen;

// A tablet needs two things at once: long side over short side below 1.77, and a diagonal above
// 6.7 inches. For 2048 x 1536 at 264 dpi the ratio is 1.33 and the diagonal 2560 / 264 = 9.7, so
// it is a tablet. Sides or a dpi that give no usable diagonal count as a phone. A phone's class
// then depends on the display height, up to 1920 or above it.
TEST(MobileDeviceInfo, DeviceTypeAndScreenClassFollowRatioDiagonalAndDisplayHeight) {
  struct Case {
    const char* label;
    int width, height;
    float dpi;
    // Kept apart from the height because the phone cut-off reads this value: 1920 gives
    // iPhone6sToXR and 1921 gives iPhoneXXS13.
    int displayHeight;
    Type type;
    Class screenClass;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The cases sit on both sides of each limit. 402 x 536 at 100 dpi has a diagonal of 670 pixels,
  // exactly 6.7 inches, and is still a phone; 403 x 537 gives about 6.71 and is a tablet. The
  // small square has a ratio of 1 but a diagonal of only about 3.1 inches, so the ratio alone does
  // not decide.
  const Case cases[] = {
      {"tablet, 1.33 and 9.7 in", 2048, 1536, 264, 1536, Type::Tablet, Class::iPadMini},
      {"tablet in portrait", 1536, 2048, 264, 2048, Type::Tablet, Class::iPadMini},
      {"phone, 2.22", 2400, 1080, 400, 2400, Type::Phone, Class::iPhoneXXS13},
      {"phone, display 1920 high", 1080, 1920, 460, 1920, Type::Phone, Class::iPhone6sToXR},
      {"phone, display 1921 high", 1080, 1921, 460, 1921, Type::Phone, Class::iPhoneXXS13},
      {"no width", 0, 1536, 264, 1536, Type::Phone, Class::iPhone6sToXR},
      {"no height", 2048, 0, 264, 0, Type::Phone, Class::iPhone6sToXR},
      {"dpi 0", 2048, 1536, 0, 1536, Type::Phone, Class::iPhone6sToXR},
      {"negative dpi", 2048, 1536, -264, 1536, Type::Phone, Class::iPhone6sToXR},
      {"dpi not a number", 2048, 1536, nan, 1536, Type::Phone, Class::iPhone6sToXR},
      {"ratio exactly 1.77", 1770, 1000, 100, 1770, Type::Phone, Class::iPhone6sToXR},
      {"ratio just below 1.77", 1769, 1000, 100, 1769, Type::Tablet, Class::iPadMini},
      {"diagonal exactly 6.7 in", 402, 536, 100, 536, Type::Phone, Class::iPhone6sToXR},
      {"diagonal just above 6.7 in", 403, 537, 100, 537, Type::Tablet, Class::iPadMini},
      {"square but small", 1000, 1000, 460, 1000, Type::Phone, Class::iPhone6sToXR},
  };
  for (const Case& c : cases) {
    SimulatedDevice d;
    d.SetScreen(c.width, c.height, c.dpi);
    d.displayHeight = c.displayHeight;
    EXPECT_EQ(MobileDeviceInfo::GetDeviceType(d), c.type) << c.label;
    EXPECT_EQ(MobileDeviceInfo::GetDeviceClassByScreenSize(d), c.screenClass) << c.label;
  }
}

// The class passed as an argument never comes back here: iPadPro is given and a phone class
// returned, then iPhoneSE1 is given and a tablet class returned.
TEST(MobileDeviceInfo, TheStaticsReadTheCurrentWorldsDeviceAsReportedAndIgnoreTheFallback) {
  World world;
  EXPECT_EQ(MobileDeviceInfo::GetDeviceType(), Type::Phone) << "the default simulated device";
  EXPECT_EQ(MobileDeviceInfo::GetDeviceClassByScreenSize(Class::iPadPro), Class::iPhoneXXS13);
  MobileDeviceInfo info;
  EXPECT_TRUE(info.IsFastDevice());
  SimulatedDevice& d = SimulatedDevice::Of(world);
  d.SetScreen(2048, 1536, 264);
  EXPECT_EQ(MobileDeviceInfo::GetDeviceType(), Type::Tablet);
  EXPECT_EQ(MobileDeviceInfo::GetDeviceClassByScreenSize(Class::iPhoneSE1), Class::iPadMini);
  EXPECT_FLOAT_EQ(MobileDeviceInfo::AdjustedScreenDPI(), 264.0f);
  // A dpi of 0 is handed on as it is, with no substitute value, and the type falls back to Phone
  // although the ratio still fits a tablet.
  d.dpi = 0;
  EXPECT_EQ(MobileDeviceInfo::AdjustedScreenDPI(), 0.0f) << "reported unchanged";
  EXPECT_EQ(MobileDeviceInfo::GetDeviceType(), Type::Phone);
  EXPECT_FALSE(MobileDeviceInfo::IsHumanOcclusionSupported());
  EXPECT_FALSE(MobileDeviceInfo::IsEnvironmentOcclusionSupported());
}

// Each limit is tried just below and exactly on it, and the exact value passes: shader level 35, 6
// processors, 2048 MB, 2600 MHz. One miss is enough for a slow verdict.
TEST(MobileDeviceInfo, AnyMissedThresholdMakesTheDeviceSlowAndSwitchesTheBlurOff) {
  struct Case {
    const char* label;
    std::function<void(SimulatedDevice&, MobileDeviceInfo&)> change;
    bool fast;
  };
  const Case cases[] = {
      {"defaults", [](SimulatedDevice&, MobileDeviceInfo&) {}, true},
      {"shader level 34", [](SimulatedDevice& d, MobileDeviceInfo&) { d.graphicsShaderLevel = 34; }, false},
      {"shader level 35", [](SimulatedDevice& d, MobileDeviceInfo&) { d.graphicsShaderLevel = 35; }, true},
      {"5 processors", [](SimulatedDevice& d, MobileDeviceInfo&) { d.processorCount = 5; }, false},
      {"6 processors", [](SimulatedDevice& d, MobileDeviceInfo&) { d.processorCount = 6; }, true},
      {"2047 MB", [](SimulatedDevice& d, MobileDeviceInfo&) { d.systemMemoryMB = 2047; }, false},
      {"2048 MB", [](SimulatedDevice& d, MobileDeviceInfo&) { d.systemMemoryMB = 2048; }, true},
      {"2599 MHz", [](SimulatedDevice& d, MobileDeviceInfo&) { d.processorFrequencyMHz = 2599; }, false},
      {"2600 MHz", [](SimulatedDevice& d, MobileDeviceInfo&) { d.processorFrequencyMHz = 2600; }, true},
      {"no compute, not required", [](SimulatedDevice& d, MobileDeviceInfo&) { d.supportsComputeShaders = false; },
       true},
      {"no compute, required",
       [](SimulatedDevice& d, MobileDeviceInfo& i) {
         d.supportsComputeShaders = false;
         i.requireComputeShaderSupport = true;
       },
       false},
      {"handheld without ASTC sRGB",
       [](SimulatedDevice& d, MobileDeviceInfo&) { d.sampledFormats.erase(GraphicsFormat::ASTC6x6_SRGB); }, false},
      {"handheld without ASTC UNorm",
       [](SimulatedDevice& d, MobileDeviceInfo&) { d.sampledFormats.erase(GraphicsFormat::ASTC6x6_UNorm); }, false},
      {"desktop without ASTC",
       [](SimulatedDevice& d, MobileDeviceInfo&) {
         // The same missing format makes a handheld slow, so the ASTC requirement must not be
         // applied to a desktop.
         d.deviceKind = DeviceKind::Desktop;
         d.sampledFormats.erase(GraphicsFormat::ASTC6x6_UNorm);
       },
       true},
      {"handheld without ASTC, not required",
       [](SimulatedDevice& d, MobileDeviceInfo& i) {
         d.sampledFormats.erase(GraphicsFormat::ASTC6x6_SRGB);
         i.requireASTCSupport = false;
       },
       true},
  };
  for (const Case& c : cases) {
    World world;
    GlobalShaderProperties::Of(world).SetGlobalFloat("_BlurDisabled", 0.0f);
    MobileDeviceInfo info;
    // Starts as the opposite of the expected verdict, so the field check below passes only if
    // IsFastDevice really stores its result.
    info.isFastDevice = !c.fast;
    c.change(SimulatedDevice::Of(world), info);
    EXPECT_EQ(info.IsFastDevice(), c.fast) << c.label;
    EXPECT_EQ(info.isFastDevice, c.fast) << c.label;
    EXPECT_EQ(GlobalShaderProperties::Of(world).GetGlobalFloat("_BlurDisabled"), c.fast ? 0.0f : 1.0f) << c.label;
  }
}

}  // namespace
}  // namespace Mirvel::General::Testing
