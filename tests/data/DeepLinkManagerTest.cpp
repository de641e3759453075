// Deep links: which links are accepted (the app's own scheme and the share
// site only, a usable code, a plain station id), that a refused link
// changes nothing and says why in one log line, and the opening of an
// accepted one: the bounded wait for a sign-in, the tour loaded through the
// share-code handler, the named station made current and tried at the gate.
#include <gtest/gtest.h>

#include "CloudRig.h"
#include "data/DeepLinkManager.h"
#include "data/StationRecord.h"
#include "platform/device/DeepLinks.h"

namespace Mirvel::Data::Testing {
namespace {

using TourSharing::Results;

// Ends with the question mark, so the code follows it directly.
const std::string kPrefix = "https://share.example.org/portal?";
const std::string kCode = "5b1c2d3e-0000-4000-8000-00000000abcd";

// Stands in for the share service: it records each code asked for and keeps the callback, so a
// load stays open until the test answers it. The two requests for user codes never answer.
class FakeShareHandler : public IUserCodeDatabaseHandler {
 public:
  std::vector<std::string> loads;
  // Holds only the latest callback; a second load overwrites one that was not taken out.
  ResultCallback pending;
  void GetUserCodeForUser(const std::string&, CodeCallback) override {}
  void GenerateNewUserCode(const UserCodePrefs&, CodeCallback) override {}
  void LoadDatabaseFromUserCode(const std::string& code, ResultCallback callback) override {
    loads.push_back(code);
    pending = std::move(callback);
  }
};

TEST(DeepLinkParse, OnlyTheAppsSchemeAndTheShareSiteWithAUsableCodeAndStationAreAccepted) {
  struct Case {
    std::string link;
    bool accepted;
    std::string code, station;
  };
  // The code ends at the next ? or #, and the station at a second #. The scheme is compared
  // without regard to case, while the share address must match up to its question mark, so a
  // longer host or path is refused. A code with & or path dots, a station of 33 characters and a
  // code of 3000 are refused too, and a bad station refuses the whole link, not just its station
  // part.
  const std::vector<Case> cases = {
      {"mirvel://open?" + kCode, true, kCode, ""},
      {"MIRVEL://open?" + kCode + "#004", true, kCode, "004"},
      {"mirvel://open?" + kCode + "#004#ignored", true, kCode, "004"},
      {"mirvel://open?" + kCode + "?more", true, kCode, ""},
      {kPrefix + kCode, true, kCode, ""},
      {"mirvel://open", false, "", ""},
      {"mirvel://open?", false, "", ""},
      {"mirvel://open?#004", false, "", ""},
      {"evil://open?" + kCode, false, "", ""},
      {"mirvelx://open?" + kCode, false, "", ""},
      {"https://evil.example/portal?" + kCode, false, "", ""},
      {"https://share.example.org.evil.example/portal?" + kCode, false, "", ""},
      {"https://share.example.org/portal/x?" + kCode, false, "", ""},
      {"mirvel://user@evil.example?" + kCode, false, "", ""},
      {"mirvel://open?abc&access_token=1", false, "", ""},
      {"mirvel://open?../../etc", false, "", ""},
      {"mirvel://open?" + kCode + "#../001", false, "", ""},
      {"mirvel://open?" + kCode + "#" + std::string(33, '1'), false, "", ""},
      {"mirvel://open?" + std::string(3000, 'a'), false, "", ""},
  };
  for (const Case& c : cases) {
    std::string why;
    const auto link = DeepLinkManager::ParseLink(c.link, "mirvel", kPrefix, &why);
    // Only the first 80 characters go into the message, because one case is over 3000 long.
    EXPECT_EQ(link.has_value(), c.accepted) << c.link.substr(0, 80);
    if (link) {
      EXPECT_EQ(link->userCode, c.code);
      EXPECT_EQ(link->stationId, c.station);
    } else {
      // The reason must be filled in on refusal, since the caller has nothing else to log.
      EXPECT_FALSE(why.empty());
    }
  }
  // An empty prefix begins every text, so an empty setting has to count as matching nothing.
  EXPECT_FALSE(DeepLinkManager::ParseLink("mirvel://open?" + kCode, "", "")) << "no scheme configured: none accepted";
  // The slash that ends the site address must not be doubled in the prefix.
  EXPECT_EQ(TourShareUrlPrefix("https://share.example.org/"), kPrefix);
}

// A device with a deep link manager whose collaborators are replaced by lambdas. Each one that
// shows, hides, selects or enters something adds a line to the call list, so a test can read what
// the manager did and also that it did nothing.
struct LinkDevice : CloudDevice {
  std::shared_ptr<FakeShareHandler> share = std::make_shared<FakeShareHandler>();
  DeepLinkManager* links = nullptr;
  std::vector<std::string> calls;
  // Left empty, the gate lets the visitor in; a test sets false to reach the error popup.
  std::optional<bool> enterAnswer;

  explicit LinkDevice(const std::string& storedLink = {}) {
    // Written before the manager exists, because it reads the stored link when it wakes.
    if (!storedLink.empty()) world.Prefs().SetString(DeepLinkManager::kPrefsKey, storedLink);
    Engine::Node* node = world.CreateNode("DeepLinks");
    // The node stays inactive while the component is added and wired. Otherwise the manager could
    // wake without its scheme, handler or callbacks and miss the stored link.
    node->SetActive(false);
    links = node->AddComponent<DeepLinkManager>();
    links->tourSharingHandler = share;
    DeepLinkCollaborators& c = links->links;
    c.urlScheme = "mirvel";
    c.shareUrlPrefix = kPrefix;
    c.cloud = cloud->Weak<CloudBackendHandler>();
    c.loginState = Engine::WeakPtr<ILoginState>(Engine::MakeWeak(&login));
    c.databaseManager = [this] { return manager.get(); };
    c.showLoadingScreen = [this](bool on) { calls.push_back(on ? "loading shown" : "loading hidden"); };
    c.hideViews = [this] { calls.push_back("views hidden"); };
    c.locationReady = [] { return true; };
    c.selectStation = [this](std::shared_ptr<StationRecord> s) { calls.push_back("station " + s->stationID.Text()); };
    c.findActiveStationMarker = [this] { calls.push_back("marker"); };
    // Answers within the call itself, so the manager must cope with a gate result that arrives
    // before this function returns.
    c.enterStation = [this](std::function<void(bool)> done) {
      calls.push_back("gate");
      done(enterAnswer.value_or(true));
    };
    c.showStationErrorPopup = [this] { calls.push_back("station error popup"); };
    node->SetActive(true);
    world.StepFrames(2);
  }
  // Looks at both levels because the count should not depend on which one the manager logs at.
  int LogCount(const std::string& text) const {
    int n = 0;
    for (auto level : {Engine::LogLevel::Info, Engine::LogLevel::Warning})
      for (const std::string& line : ConsoleLines(level)) n += line.find(text) != std::string::npos;
    return n;
  }
};

TEST(DeepLinkManager, AMalformedOrForeignLinkIsRefusedWithOneLogLineAndChangesNothing) {
  LinkDevice d;
  // One foreign address, one link without a code, one with a forbidden character in the code and
  // one with an unusable station, so each part of the check refuses at least once.
  for (const std::string& bad : {std::string("https://evil.example/portal?") + kCode, std::string("mirvel://open"),
                                 std::string("mirvel://open?a&b"), "mirvel://open?" + kCode + "#.."}) {
    SCOPED_TRACE(bad);
    // The log keeps its lines across the loop, so the count is compared with the one just before
    // this link.
    const int before = d.LogCount("Deep link refused");
    Platform::Device::DeepLinks::Of(d.world).Open(bad);
    // Gives delayed work three seconds to appear; checking straight after the open would miss a
    // late load or loading screen.
    d.world.RunFor(3.0);
    EXPECT_EQ(d.LogCount("Deep link refused"), before + 1);
    EXPECT_TRUE(d.share->loads.empty());
    EXPECT_TRUE(d.calls.empty());
    EXPECT_EQ(d.links->deeplinkURL, "");
    EXPECT_EQ(d.world.Prefs().GetString(DeepLinkManager::kPrefsKey), "");
  }
}

TEST(DeepLinkManager, ALinkWithAStationLoadsTheTourThenTriesTheStationAtTheGate) {
  LinkDevice d;
  // The gate refuses, so the flow runs through to the station error popup.
  d.enterAnswer = false;
  // The fake handler loads no data when it answers, so station 001 has to be in the database
  // beforehand.
  d.manager->LoadFromParsedJSON(d.manager->ParseJSON(TinyDatabase(3, "guide@example.org")));
  const std::string link = "mirvel://open?" + kCode + "#001";
  Platform::Device::DeepLinks::Of(d.world).Open(link);
  // The link is stored on opening, before the load is asked for, so it survives a restart in
  // between.
  EXPECT_EQ(d.world.Prefs().GetString(DeepLinkManager::kPrefsKey), link);
  ASSERT_TRUE(d.Pump([&] { return !d.share->loads.empty(); }));
  EXPECT_EQ(d.share->loads[0], kCode);
  EXPECT_TRUE(d.links->isActivatingDeepLinkURL);
  // A second link waits for the first.
  Platform::Device::DeepLinks::Of(d.world).Open("mirvel://open?second");
  d.world.RunFor(1.0);
  // Still one load after a second, because the first has not been answered.
  EXPECT_EQ(d.share->loads.size(), 1u);
  // Moved out before it is called: the answer lets the second link go on, whose load assigns to
  // pending, and that must not replace the function while it runs.
  auto first = std::move(d.share->pending);
  first(Results::Success);
  d.world.RunFor(2.0);
  ASSERT_EQ(d.share->loads.size(), 2u);
  // The second code fails, which must leave one log line and no second station or gate call in the
  // counts below.
  d.share->pending(Results::NotFound);
  d.world.RunFor(3.0);
  // The second link's answer interleaves with the first one's entry: count, not order.
  const std::vector<std::string>& sorted = d.calls;
  EXPECT_EQ(std::count(sorted.begin(), sorted.end(), "station 001"), 1);
  EXPECT_EQ(std::count(sorted.begin(), sorted.end(), "station error popup"), 1);
  EXPECT_EQ(std::count(sorted.begin(), sorted.end(), "gate"), 1);
  EXPECT_EQ(d.LogCount("Loading tour from user code failed"), 1) << "the second link's code";
  EXPECT_EQ(d.links->deeplinkURL, "") << "cleared 2 s after the last link opened";
  EXPECT_EQ(d.world.Prefs().GetString(DeepLinkManager::kPrefsKey), "mirvel://open?second") << "the stored link stays";
}

TEST(DeepLinkManager, AStoredLinkOpensAtStartAndWithoutASignInTheWaitEnds) {
  // Passed to the constructor, the link is in the preferences before the manager wakes; nothing in
  // this test opens it by hand.
  LinkDevice d("mirvel://open?" + kCode);
  ASSERT_TRUE(d.Pump([&] { return !d.share->loads.empty(); })) << "the stored link is opened when the manager wakes";
  d.share->pending(Results::Success);
  d.world.RunFor(1.0);
  EXPECT_NE(std::find(d.calls.begin(), d.calls.end(), "views hidden"), d.calls.end()) << "no station: the panel shows";

  // Nobody signed in: the load is not asked, and the wait ends.
  d.cloud->loggedinUser.reset();
  d.share->loads.clear();
  // Emptied so that the last entry checked below can come only from the link opened next.
  d.calls.clear();
  Platform::Device::DeepLinks::Of(d.world).Open("mirvel://open?" + kCode);
  // One second past the longest wait, so the manager must have given up by then.
  d.world.RunFor(DeepLinkManager::kSignInWaitSeconds + 1.0);
  EXPECT_TRUE(d.share->loads.empty());
  EXPECT_FALSE(d.links->isActivatingDeepLinkURL);
  // The loading screen has to be taken down when the wait gives up, or it would cover the app for
  // good.
  EXPECT_EQ(d.calls.back(), "loading hidden");

  // A login removes the stored link: the account's own tour opens at the next start.
  EXPECT_FALSE(d.world.Prefs().GetString(DeepLinkManager::kPrefsKey).empty());
  // Signing in on the login state is enough: the manager reacts to it without another link or a
  // restart.
  d.login.SignIn("guide@example.org");
  EXPECT_EQ(d.world.Prefs().GetString(DeepLinkManager::kPrefsKey), "");
}

}  // namespace
}  // namespace Mirvel::Data::Testing
