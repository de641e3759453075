// The web menu overlay against the simulated web view and a fake host: the
// page's messages load stations and get the page scripts back; messages
// from another origin and addresses that are not web addresses, or come
// without the user's tap, are refused; coordinates reach a script only as
// numbers.
#include <gtest/gtest.h>

#include <map>

#include "engine/World.h"
#include "platform/webview/SimulatedWebView.h"
#include "screens/WebUIMananger.h"

namespace Mirvel::Screens {
namespace {

using Platform::WebView::SimulatedWebView;
using Platform::WebView::WebMessage;

// Records what the menu asks of its host and answers from a fixed station table, so a test can
// compare the calls afterwards.
struct FakeHost : IWebMenuHost {
  std::map<std::string, int> stations{{"005", 5}, {"017", 17}, {"018", 18}, {"034", 34}};
  std::vector<std::string> built, opened, languages;
  std::function<void()> pending;
  // Starts on, so finding it off after SetUp proves that the menu switched it.
  bool ar = true;
  // Empty until the menu sets it, which tells a call with false from no call.
  std::optional<bool> homeButton;
  int homeOnboardings = 0;
  std::optional<int> StationNumber(const std::string& id) override {
    auto it = stations.find(id);
    return it == stations.end() ? std::nullopt : std::optional<int>(it->second);
  }
  std::optional<std::string> StationIdWithNumber(int n) override {
    for (const auto& [id, number] : stations)
      if (number == n) return id;
    return std::nullopt;
  }
  // Numbers above 17 count as home: 034 gives true, 017 false.
  bool IsHomeStation(const std::string& id) override { return stations[id] > 17; }
  // Keeps the callback instead of running it, so the test chooses when the station is ready by
  // calling pending; a later build replaces it. AR goes off here, so finding it on afterwards
  // shows that the menu restored it.
  void BuildStation(const std::string& id, std::function<void()> initialized) override {
    built.push_back(id);
    ar = false;
    pending = std::move(initialized);
  }
  void StationShown() override { ar = true; }
  void SetAREnabled(bool on) override { ar = on; }
  std::string LanguageCode() override { return "de"; }
  void SetLanguage(const std::string& code) override { languages.push_back(code); }
  void OpenExternal(const std::string& address) override { opened.push_back(address); }
  void SetHomeModeButtonVisible(bool v) override { homeButton = v; }
  void ShowHomeModeOnboarding() override { ++homeOnboardings; }
  int ScreenWidth() override { return 1080; }
  int ScreenHeight() override { return 2400; }
};

// Sets up an active menu with its page open; the view and host are shared with the menu, so the
// test can inspect them whatever the menu does with its own pointers.
struct WebMenu : ::testing::Test {
  Engine::World world;
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::shared_ptr<SimulatedWebView> view = std::make_shared<SimulatedWebView>();
  WebUIMananger* menu = nullptr;
  std::vector<std::string> refused;
  void SetUp() override {
    Engine::World::Scope scope(world);
    Engine::Node* node = world.CreateNode("WebUI");
    // Inactive while the fields are filled in, so the menu does not start without its address,
    // host and view factory.
    node->SetActive(false);
    menu = node->AddComponent<WebUIMananger>();
    menu->baseURL = "https://menu.example.org";
    menu->project = "citytour";
    menu->host = host;
    menu->makeWebView = [this] { return view; };
    node->SetActive(true);
    world.StepFrames(1);
    // Attached after the first frame, so refused holds only what later messages cause.
    menu->Listen(menu->OnRefused, [this](const std::string& why) { refused.push_back(why); });
  }
  void Send(const std::string& path, std::vector<std::pair<std::string, std::string>> args, bool tap = false,
            std::string origin = "") {
    // The default empty origin stands for the page itself: the case table below expects
    // load-station to act with it.
    WebMessage m{std::move(origin), path, std::move(args), tap};
    view->PageSends(std::move(m));
  }
};

TEST_F(WebMenu, ThePageLoadsAStationAndTheAppAnswersWithItsScripts) {
  EXPECT_EQ(view->address, "https://menu.example.org/de/citytour");
  EXPECT_TRUE(view->visible);
  EXPECT_FALSE(host->ar) << "the page is shown with AR off";
  EXPECT_EQ(view->frame, (Platform::WebView::WebViewFrame{0, 0, 1080, 2400}));
  EXPECT_FALSE(view->settings.bounces);
#ifndef NDEBUG
  EXPECT_TRUE(view->settings.remoteDebugging);
#else
  EXPECT_FALSE(view->settings.remoteDebugging) << "never in a release build";
#endif

  Send("request-app-state", {});
  EXPECT_TRUE(view->scripts.empty()) << "no answer before a station was loaded";
  Send("load-station", {{"id", "005"}});
  ASSERT_EQ(host->built, std::vector<std::string>{"005"});
  ASSERT_TRUE(host->pending);
  host->pending();
  EXPECT_FALSE(view->visible);
  EXPECT_TRUE(host->ar);
  EXPECT_EQ(host->homeButton, true);
  EXPECT_EQ(world.Prefs().GetInt("HasShownAppOnboarding"), 1);
  Send("request-app-state", {});
  EXPECT_EQ(view->scripts, (std::vector<std::string>{"WebBridge.ContentIsLoaded();",
                                                     "WebBridge.SetAppState({showOnboarding: false})"}));

  // Home mode: 017 has its twin 034; 018 has none.
  Send("load-station", {{"id", "017"}});
  host->pending();
  menu->EnterHomeMode();
  EXPECT_EQ(host->built.back(), "034");
  host->pending();
  EXPECT_EQ(host->homeButton, false);
  EXPECT_EQ(host->homeOnboardings, 1);
  // Three builds by now: 005, 017 and 034. The count must stay at 3 through the calls below.
  const std::size_t builds = host->built.size();
  menu->EnterHomeMode();
  EXPECT_EQ(host->built.size(), builds) << "a home station has no twin";
  Send("load-station", {{"id", "999"}});
  Send("load-station", {});
  EXPECT_EQ(host->built.size(), builds) << "unknown or missing ids load nothing";
}

TEST_F(WebMenu, MessagesAndAddressesFromOutsideAreRefused) {
  struct Case {
    std::string origin, path, arg, value;
    bool tap;
    bool acted;
  };
  // An empty origin passes, while another scheme, host or port does not: http in place of https,
  // or port 444, is enough to refuse. Opening an address also needs the tap; loading a station
  // does not.
  const Case cases[] = {
      {"", "open-url", "url", "https://example.org/info", true, true},
      {"", "open-url", "url", "http://example.org/", true, true},
      {"", "open-url", "url", "file:///data/secrets", true, false},
      {"", "open-url", "url", "javascript:alert(document.cookie)", true, false},
      {"", "open-url", "url", "JavaScript:alert(1)", true, false},
      {"", "open-url", "url", "intent://x#Intent;end", true, false},
      {"", "open-url", "url", "https://example.org/popup", false, false},
      {"https://evil.example", "open-url", "url", "https://example.org/", true, false},
      {"http://menu.example.org", "open-url", "url", "https://example.org/", true, false},
      {"https://menu.example.org:444", "load-station", "id", "005", false, false},
      {"https://evil.example", "load-station", "id", "005", false, false},
      {"", "load-station", "id", "005", false, true},
  };
  for (const Case& c : cases) {
    // The host and the refusal list persist across rows, so each row is judged by growth from
    // these counts.
    const std::size_t opened = host->opened.size(), built = host->built.size(), refusals = refused.size();
    Send(c.path, {{c.arg, c.value}}, c.tap, c.origin);
    const bool acted = host->opened.size() > opened || host->built.size() > built;
    EXPECT_EQ(acted, c.acted) << c.origin << " " << c.path << " " << c.value;
    // Each row must either act or report a refusal, and not both or neither.
    EXPECT_EQ(refused.size() > refusals, !c.acted) << c.value;
  }
}

TEST_F(WebMenu, ClickThroughLocaleAndClose) {
  Send("toggle-clickthrough", {{"value", "true"}});
  EXPECT_TRUE(view->clickThrough);
  // Sent while click-through is on, so the test shows that other text turns it off rather than
  // being ignored.
  Send("toggle-clickthrough", {{"value", "True"}});
  EXPECT_FALSE(view->clickThrough) << "only the exact text turns it on";
  Send("set-locale", {{"locale", "en"}});
  EXPECT_EQ(host->languages, std::vector<std::string>{"en"});
  Send("close", {});
  // The fixture's own pointer keeps the closed view readable after the menu has let go of it.
  EXPECT_TRUE(view->closed);
  EXPECT_EQ(menu->WebView(), nullptr);
  menu->ShowMap();
  // These coordinates are well formed, so only the absent view can explain the empty script list.
  menu->OpenCoordinates("x geocoordinates:{longitude:13.4,latitude:52.5}");
  EXPECT_TRUE(view->scripts.empty()) << "no view, no scripts";
}

TEST(WebMenuCoordinates, OnlyTwoNumbersReachTheScript) {
  struct Case {
    std::string url;
    std::optional<std::string> coordinates;
  };
  // The result puts longitude first. Text after a number, quotes, nan, a missing latitude and a
  // longitude of 200, beyond 180 degrees, each give no value.
  const Case cases[] = {
      {"maps://x?q=geocoordinates:{longitude:13.4,latitude:52.5}", "13.4,52.5"},
      {"geocoordinates:{longitude:-0.1275,latitude:51.507}", "-0.1275,51.507"},
      {"geocoordinates:{longitude:13.4,latitude:52.5]);alert(1);//}", std::nullopt},
      {"geocoordinates:{longitude:\"13\",latitude:52}", std::nullopt},
      {"geocoordinates:{longitude:200,latitude:52}", std::nullopt},
      {"geocoordinates:{longitude:nan,latitude:52}", std::nullopt},
      {"geocoordinates:{longitude:13.4}", std::nullopt},
      {"no coordinates here", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(WebUIMananger::Coordinates(c.url), c.coordinates) << c.url;
  // Placeholders are filled by position: {0} takes B, {1} de and {2} P.
  EXPECT_EQ(WebUIMananger::Format("{0}/{1}/{2}", "B", "de", "P"), "B/de/P");
}

}  // namespace
}  // namespace Mirvel::Screens
