// The onboarding's streamed video in the assembled app: the welcome page
// given a web address instead of its clip. Offline the page shows the retry
// panel instead of the video; with the network back the retry fetches it
// through the app's HTTP client and plays the fetched file; a
// video that stops advancing shows the loading spinner and, stalled for 500
// frames, the retry panel again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "app/AppTestDevice.h"
#include "app/Transcript.h"
#include "engine/IVideoSource.h"
#include "host/VisitorRoad.h"
#include "engine/RawImage.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/device/SimulatedLocation.h"
#include "support/FakeHttpClient.h"
#include "platform/net/NetServices.h"
#include "platform/net/SimulatedNetworkHttpClient.h"
#include "platform/net/SimulatedNetworkReachability.h"
#include "platform/permissions/SimulatedPermissions.h"
#include "screens/OnboardingRetryStreaming.h"
#include "screens/OnboardingScreen.h"
#include "screens/OnboardingScreenMedia.h"
#include "screens/OnboardingVideoPlayer.h"
#include "screens/PermissionOnboardingSpinner.h"

namespace Mirvel::App {
namespace {

constexpr double kFrame = 1.0 / 60;
constexpr const char* kAddress = "https://videos.example/welcome.mp4";

// The video's host on the simulated internet: the device's network stands
// in front of it, as in front of every host; it answers the one address
// with the bytes of a real video, which the platform's decoder then reads
// from the data folder.
std::shared_ptr<Platform::Net::IHttpClient> VideoHostBehindTheNetwork(Engine::World& world, int& fetches) {
  auto host = std::make_shared<Platform::Net::FakeHttpClient>(world.MainQueue());
  std::ifstream in(std::filesystem::path(MIRVEL_RESOURCES_DIR) / "onboarding" / "onboarding-welcome.mp4", std::ios::binary);
  const std::string video((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  host->SetResponder([video, &fetches](const Platform::Net::HttpRequest& request) -> std::optional<Platform::Net::HttpResponse> {
    if (request.url != kAddress) return Platform::Net::HttpResponse::Answer(404);
    ++fetches;
    return Platform::Net::HttpResponse::Answer(200, video);
  });
  auto& services = Platform::Net::NetServices::Of(world);
  auto network = std::dynamic_pointer_cast<Platform::Net::SimulatedNetworkReachability>(services.Reachability());
  network->SetRealNetworkReachable(true);  // to the host, not past it
  return std::make_shared<Platform::Net::SimulatedNetworkHttpClient>(world, network, host);
}

TEST(OnboardingStreamingApp, OfflineTheRetryPanelShowsAndWithTheNetworkBackTheRetryPlaysAndAStallShowsTheSpinner) {
  Device d([](General::ProjectConfiguration& s) { s.showOnboardingAtStart = true; });
  int fetches = 0;
  Platform::Net::NetServices::Of(d.world).SetHttp(VideoHostBehindTheNetwork(d.world, fetches));
  auto& device = Platform::Device::SimulatedDevice::Of(d.world);
  device.musicVolumeMaxIndex = 15;
  device.musicVolumeIndex = 10;
  Platform::Permissions::SimulatedPermissions::Of(d.world).defaultChoice =
      Platform::Permissions::SimulatedPermissions::Choice::Allow;
  Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
  auto& network = Platform::Net::NetServices::Of(d.world).SimulatedNetwork();
  network.SetState(Platform::Net::SimulatedNetworkState::Offline);
  ASSERT_TRUE(d.world.LoadScene("Splashscreen", Engine::LoadSceneMode::Single));

  auto said = [&](const std::string& line) {
    for (const std::string& l : Transcript::Of(d.world).Lines())
      if (l.find(line) != std::string::npos) return true;
    return false;
  };
  auto within = [&](double seconds, const std::function<bool()>& condition) {
    for (double t = 0; t < seconds && !condition(); t += kFrame) d.world.Step(kFrame);
    return condition();
  };
  auto page = [&]() -> Screens::OnboardingScreenMedia* {
    for (auto* p : d.world.FindComponents<Screens::OnboardingScreen>(true))
      if (p->GetNode().Name() == "Welcome.Intro") return p->screenMedia.Get();
    return nullptr;
  };
  // The welcome page streams an address instead of playing its clip.
  ASSERT_TRUE(within(5.0, [&] { return page() != nullptr; }));
  ASSERT_FALSE(said("onboarding: page Welcome.Intro"));
  page()->backgroundVideoClip.reset();
  page()->videoUrlOrI2Term = kAddress;

  ASSERT_TRUE(within(10.0, [&] { return said("onboarding: video Welcome.Intro from the address"); }));
  auto* spinner = d.world.FindComponent<Screens::PermissionOnboardingSpinner>(true);
  auto* retry = d.world.FindComponent<Screens::OnboardingRetryStreaming>(true);
  auto* part = d.world.FindComponent<Screens::OnboardingVideoPlayer>(true);
  ASSERT_TRUE(spinner && retry && part);
  Engine::VideoPlayer* player = part->player.Get();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(spinner->IsShown()) << "the video is loading";
  ASSERT_TRUE(within(6.0, [&] { return retry->IsPanelShown(); })) << "no internet: the retry panel";
  EXPECT_TRUE(said("onboarding: no internet for the video, retry offered"));
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_FALSE(page()->background.Get()->Enabled()) << "the retry panel instead of the video";
  EXPECT_EQ(fetches, 0) << "nothing left the device";

  network.SetState(Platform::Net::SimulatedNetworkState::Online);
  ASSERT_TRUE(PressButton(d.world, "Retry"));
  EXPECT_FALSE(retry->IsPanelShown());
  ASSERT_TRUE(within(6.0, [&] { return part->IsWatching(); })) << "the retry plays the address";
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_EQ(fetches, 1) << "fetched through the app's HTTP client";
  EXPECT_EQ(player->Url(), (d.world.DataFolder() / Screens::OnboardingVideoPlayer::kStreamFile).string())
      << "the decoder reads the fetched file";
  EXPECT_GT(player->Length(), 0.0) << "a real video";
  EXPECT_TRUE(page()->background.Get()->Enabled());
  EXPECT_FALSE(spinner->IsShown());
  EXPECT_FALSE(retry->IsPanelShown());

  player->SetPlaybackSpeed(0.0f);  // the stream stops delivering
  d.world.StepFrames(10, kFrame);
  EXPECT_TRUE(spinner->IsShown()) << "a stall shows the spinner";
  EXPECT_FALSE(retry->IsPanelShown());
  d.world.StepFrames(Screens::OnboardingVideoPlayer::kStallFrames, kFrame);
  EXPECT_TRUE(retry->IsPanelShown()) << "stalled for 500 frames: stopped, the retry offered";
  EXPECT_FALSE(player->IsPlaying());

  // Moving on hides the panel and the flow goes on.
  ASSERT_TRUE(PressButton(d.world, "Next"));
  EXPECT_FALSE(retry->IsPanelShown());
  EXPECT_FALSE(spinner->IsShown());
  EXPECT_TRUE(within(2.0, [&] { return said("screen: Welcome.Explain shown"); }));
}

}  // namespace
}  // namespace Mirvel::App
