// The web menu on the assembled app, its page played through the simulated
// web view: the page loads station 001, the app builds it, hides the page,
// switches AR on and tells the page; asked for its state it answers; a
// message from another origin and non-web addresses are refused. The
// home-mode button shows at an on-site station and hides on calibration.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/TourPhones.h"
#include "host/VisitorRoad.h"
#include "app/WebMenuScreen.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "engine/Button.h"
#include "engine/World.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "app/Global.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/webview/SimulatedWebView.h"
#include "screens/WebUIMananger.h"

namespace Mirvel::App {
namespace {

using Platform::WebView::SimulatedWebView;
using Platform::WebView::WebMessage;

struct WebMenuPhone : ::testing::Test, TourPhones {
  using TourPhones::Run;
  TourPhone phone{"phone", nullptr};
  WebMenuPhone() { phones = {&phone}; }
  SimulatedWebView* Page() {
    auto* menu = phone.d.world.FindComponent<Screens::WebUIMananger>(true);
    return menu ? dynamic_cast<SimulatedWebView*>(menu->WebView()) : nullptr;
  }
};

TEST_F(WebMenuPhone, ThePageLoadsAStationAndTheAppAnswers) {
  phone.Start();
  ASSERT_TRUE(RunUntil(phone, "map: 3 station markers placed", 10)) << phone.Dump();
  ASSERT_TRUE(phone.On([](Engine::World& w) { return OpenWebMenu(w, "https://menu.example.org", "citytour"); }));
  SimulatedWebView* page = Page();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->address.rfind("https://menu.example.org/", 0), 0u);
  EXPECT_TRUE(page->visible);

  const std::size_t mark = phone.timed.size();
  phone.On([page](Engine::World&) {
    page->PageSends(WebMessage{"https://evil.example", "load-station", {{"id", "001"}}, true});
    page->PageSends(WebMessage{"", "open-url", {{"url", "javascript:alert(1)"}}, true});
    page->PageSends(WebMessage{"", "open-url", {{"url", "file:///etc/passwd"}}, true});
    return true;
  });
  EXPECT_FALSE(phone.Line("web menu: refused a message from another origin", mark).empty());
  EXPECT_FALSE(phone.Line("web menu: refused an address that is not http or https", mark).empty());
  EXPECT_TRUE(phone.Line("web menu: building station", mark).empty());
  EXPECT_TRUE(Platform::Device::SimulatedDevice::Of(phone.d.world).openedURLs.empty());

  phone.On([page](Engine::World&) {
    page->PageSends(WebMessage{"", "load-station", {{"id", "001"}}, false});
    return true;
  });
  ASSERT_TRUE(RunUntil(phone, "web menu: station shown, page hidden", 20, mark)) << phone.Dump();
  EXPECT_FALSE(page->visible);
  EXPECT_TRUE(phone.On([](Engine::World& w) {
    auto* ar = w.FindComponent<ARCalibration::ARCalibrationManager>(true);
    return ar && ar->IsAREnabled();
  }));
  phone.On([page](Engine::World&) {
    page->PageSends(WebMessage{"", "request-app-state", {}, false});
    return true;
  });
  EXPECT_EQ(page->scripts, (std::vector<std::string>{"WebBridge.ContentIsLoaded();",
                                                     "WebBridge.SetAppState({showOnboarding: false})"}));
}

TEST_F(WebMenuPhone, TheHomeModeButtonShowsAtAnOnSiteStationAndHidesOnCalibration) {
  phone.Start();
  ASSERT_TRUE(RunUntil(phone, "map: 3 station markers placed", 10)) << phone.Dump();
  auto button = [this] {
    Engine::Node* found = nullptr;
    for (Engine::Button* b : phone.d.world.FindComponents<Engine::Button>(true))
      if (b->GetNode().Name() == kHomeModeButtonName) found = &b->GetNode();
    return found;
  };
  ASSERT_NE(button(), nullptr);
  EXPECT_FALSE(button()->ActiveSelf()) << "hidden until a station is loaded from the page";
  ASSERT_TRUE(phone.On([](Engine::World& w) { return OpenWebMenu(w, "https://menu.example.org", "citytour"); }));
  SimulatedWebView* page = Page();
  ASSERT_NE(page, nullptr);
  std::size_t mark = phone.timed.size();
  phone.On([page](Engine::World&) {
    page->PageSends(WebMessage{"", "load-station", {{"id", "001"}}, false});
    return true;
  });
  ASSERT_TRUE(RunUntil(phone, "web menu: home-mode button shown", 20, mark)) << phone.Dump();
  EXPECT_TRUE(button()->ActiveSelf()) << "001 is an on-site station";

  // The sample tour has no home-mode twin 018: the press changes nothing.
  mark = phone.timed.size();
  EXPECT_TRUE(phone.On([](Engine::World& w) { return PressButton(w, kHomeModeButtonName); }));
  Run(1.0);
  EXPECT_TRUE(phone.Line("web menu: building station", mark).empty()) << phone.Dump();

  Calibrate({&phone});
  EXPECT_FALSE(phone.Line("web menu: home-mode button hidden", mark).empty()) << phone.Dump();
  EXPECT_FALSE(button()->ActiveSelf());
}

// The page over the app: its backdrop shows with it; while the page builds
// a station the bottom sheet stays hidden; a turn of the screen gives the
// page the new full-screen frame; the platform's close request (its back
// control) closes the page, and the app forgets it.
TEST_F(WebMenuPhone, ThePageFollowsTheScreenKeepsTheSheetAwayAndClosesOnThePlatformsRequest) {
  phone.Start();
  ASSERT_TRUE(RunUntil(phone, "map: 3 station markers placed", 10)) << phone.Dump();
  auto sheetShown = [&] {
    return phone.On([](Engine::World& w) {
      General::Global* g = w.FindComponent<General::Global>(true);
      return g && g->poiPanel.Get() && g->poiPanel.Get()->IsShown();
    });
  };
  auto backdropShown = [&] {
    return phone.On([](Engine::World& w) {
      Engine::Node* n = w.FindNode("WebViewBackground");
      return n != nullptr;
    });
  };
  EXPECT_FALSE(backdropShown());
  ASSERT_TRUE(phone.On([](Engine::World& w) { return OpenWebMenu(w, "https://menu.example.org", "citytour"); }));
  SimulatedWebView* page = Page();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(backdropShown()) << "the backdrop lies behind the shown page";

  Engine::Screen& screen = Engine::Screen::Of(phone.d.world);
  const int width = screen.Width(), height = screen.Height();
  EXPECT_EQ(page->frame, (Platform::WebView::WebViewFrame{0, 0, width, height}));
  phone.On([&](Engine::World&) {
    screen.autorotateToLandscapeLeft = true;
    screen.SetOrientation(Engine::ScreenOrientation::AutoRotation);
    screen.SetDeviceOrientation(Engine::ScreenOrientation::LandscapeLeft);
    return true;
  });
  Run(0.5);
  EXPECT_EQ(page->frame, (Platform::WebView::WebViewFrame{0, 0, height, width})) << "the page takes the turned screen";
  phone.On([&](Engine::World&) {
    screen.SetDeviceOrientation(Engine::ScreenOrientation::Portrait);
    screen.SetOrientation(Engine::ScreenOrientation::Portrait);
    screen.autorotateToLandscapeLeft = false;
    return true;
  });
  Run(0.5);
  EXPECT_EQ(page->frame, (Platform::WebView::WebViewFrame{0, 0, width, height}));

  const std::size_t mark = phone.timed.size();
  phone.On([page](Engine::World&) {
    page->PageSends(WebMessage{"", "load-station", {{"id", "001"}}, false});
    return true;
  });
  // From the message until AR is on, the sheet never shows.
  bool shownWhileBuilding = false;
  for (int i = 0; i < 20 * 60 && phone.Line("web menu: station shown, page hidden", mark).empty(); ++i) {
    Run(kPhoneFrame);
    if (phone.Line("web menu: station shown, page hidden", mark).empty() && i > 30) shownWhileBuilding |= sheetShown();
  }
  ASSERT_FALSE(phone.Line("web menu: station shown, page hidden", mark).empty()) << phone.Dump();
  EXPECT_FALSE(shownWhileBuilding) << phone.Dump();
  EXPECT_FALSE(backdropShown()) << "hidden with the page";

  // The AR screen's control is not there in a project without a menu
  // page: the page is brought back as a control would, then closed by the
  // platform.
  phone.On([](Engine::World& w) { return w.FindComponent<Screens::WebUIMananger>(true)->ShowMap(), true; });
  EXPECT_TRUE(page->visible);
  EXPECT_TRUE(backdropShown());
  EXPECT_TRUE(phone.On([page](Engine::World&) { return page->PlatformRequestsClose(); }));
  EXPECT_TRUE(page->closed);
  EXPECT_FALSE(backdropShown());
  Run(0.1);
  EXPECT_EQ(Page(), nullptr) << "the app forgot the closed page";
  EXPECT_TRUE(phone.On([](Engine::World& w) { return OpenWebMenu(w, "https://menu.example.org", "citytour"); }))
      << "so it can open the page anew";
}

}  // namespace
}  // namespace Mirvel::App
