// Tour share codes against the loopback CMS (real sockets) and the folder
// cloud: look-ups both ways, a new code for the signed-in guide, loading a
// code's tour as a Traveller, the popup that guards someone's own tour, and
// what the handler refuses (unusable codes and e-mails, the token in logs).
#include <gtest/gtest.h>

#include "CloudRig.h"
#include "data/Personas.h"
#include "data/EmbeddedTourShares.h"
#include "data/UserCodeShareHandler.h"
#include "data/cms/CmsTestServer.h"

namespace Mirvel::Data::Testing {
namespace {

namespace fs = std::filesystem;
using Mirvel::Testing::CmsFault;
using Mirvel::Testing::CmsTestServer;
using Mirvel::Testing::CmsTestShare;
using TourSharing::Results;

// Lower-case on purpose: the refusal test below stores the same address in capitals and expects
// this folded form back.
const std::string kGuide = "guide@example.org";
const std::string kCode = "5b1c2d3e-0000-4000-8000-00000000abcd";

// The result starts as Failure, so it cannot show by itself whether an answer came. The call
// counter does that, and the waits below test it.
struct CodeAnswer {
  int calls = 0;
  Results result = Results::Failure;
  std::optional<std::string> value;
};

// One popup as the handler asked for it. Nothing is answered until a test calls onContinue or
// onClose, so state can be checked while the question is still open.
struct Asked {
  std::string titleTerm;
  std::function<void()> onContinue, onClose;
};

class UserCodeShareTest : public ::testing::Test {
 protected:
  CmsTestServer server;  // first: stopped after the device let go of its requests
  CloudDevice device;
  std::vector<Asked> asked;
  // The login the handler last asked to follow. It is empty until a load has resolved its code,
  // which the time-out test uses as its signal.
  std::string followed;
  std::unique_ptr<UserCodeShareHandler> handler;

  void SetUp() override {
    ASSERT_TRUE(server.IsRunning());
    server.AddShare(CmsTestShare{kCode, kGuide});
    handler = Make();
  }
  // The collaborators capture this fixture, so the handler goes first, while the members they
  // reach are all still alive.
  void TearDown() override { handler.reset(); }

  std::unique_ptr<UserCodeShareHandler> Make() {
    UserCodeShareCollaborators c;
    c.cmsBaseAddress = server.BaseAddress();
    c.accessToken = CmsTestServer::kToken;
    c.userManager = device.users->Weak<UserManager>();
    c.cloud = device.cloud->Weak<CloudBackendHandler>();
    c.databaseManager = [this] { return device.manager.get(); };
    c.followedLogin = [this] { return followed; };
    // Following the same login again returns before any download. The new login is recorded before
    // its download starts.
    c.followLogin = [this](const std::string& login) {
      if (login == followed) return;
      followed = login;
      device.manager->DownloadDatabaseFromLogin(login, {});
    };
    // Only the title is kept. The popup is recorded rather than answered, so a load that reaches
    // it stays open.
    c.askToSwitchTour = [this](const std::string& title, const std::string&, std::function<void()> yes,
                               std::function<void()> no) { asked.push_back({title, yes, no}); };
    return std::make_unique<UserCodeShareHandler>(device.world, std::move(c));
  }

  // The answer lives in a shared object that the callback owns too, so a callback arriving after
  // the wait gave up still writes to valid memory. The extra frames let anything still queued land
  // before the copy is returned.
  CodeAnswer CodeOf(const std::string& email) {
    auto out = std::make_shared<CodeAnswer>();
    handler->GetUserCodeForUser(email, [out](Results r, const std::optional<std::string>& code) {
      ++out->calls, out->result = r, out->value = code;
    });
    // This holds for remembered answers as well, since the second ask for one e-mail also comes
    // through here: a caller must not be called back before its own call returns.
    EXPECT_EQ(out->calls, 0) << "answers come later";
    EXPECT_TRUE(device.Pump([&] { return out->calls > 0; }));
    device.world.StepFrames(2);
    return *out;
  }
  // Unlike CodeOf, this accepts an answer given during the call itself, so it makes no demand on
  // when a refused code is answered.
  CodeAnswer EmailOf(const std::string& code) {
    auto out = std::make_shared<CodeAnswer>();
    handler->GetEmailFromUserCode(code, [out](Results r, const std::optional<std::string>& email) {
      ++out->calls, out->result = r, out->value = email;
    });
    EXPECT_TRUE(device.Pump([&] { return out->calls > 0; }));
    return *out;
  }
  // Puts a tour where the device's folder cloud keeps that login's database. The version is how
  // tests tell tours apart: 42 is the shared one, 7 someone's own.
  void PutGuideTour(int version, const std::string& login = kGuide) {
    const fs::path folder = device.world.DataFolder() / "cloud/bucket/guides" / login;
    fs::create_directories(folder);
    Platform::Storage::WriteAtomically(folder / "varevedodosDatabase.json", TinyDatabase(version, login));
  }
  // Returns nothing if no answer came. The wait also ends when a popup opens, because the load
  // cannot go on until somebody answers it.
  std::optional<Results> LoadCode(const std::string& code, bool pump = true) {
    auto out = std::make_shared<std::optional<Results>>();
    handler->LoadDatabaseFromUserCode(code, [out](Results r) {
      EXPECT_FALSE(out->has_value()) << "one answer";
      *out = r;
    });
    if (pump) device.Pump([&] { return out->has_value() || !asked.empty(); });
    // Settling after the answer gives a second one the chance to arrive and trip the check in the
    // callback.
    device.Settle();
    return *out;
  }
  bool ConsoleMentionsToken() const {
    for (auto level : {Engine::LogLevel::Info, Engine::LogLevel::Warning, Engine::LogLevel::Error})
      for (const std::string& line : device.ConsoleLines(level))
        if (line.find(CmsTestServer::kToken) != std::string::npos) return true;
    return false;
  }
};

TEST_F(UserCodeShareTest, CodesAreLookedUpBothWaysAndTheSecondAskForTheSameEmailIsAnsweredFromTheMemo) {
  const CodeAnswer code = CodeOf(kGuide);
  EXPECT_EQ(code.result, Results::Success);
  EXPECT_EQ(code.value, kCode);
  // Counted after the first look-up, so an unchanged number shows that the repeated ask sent
  // nothing.
  const std::size_t requests = server.Count("GET", "/items/tour_shares");
  EXPECT_EQ(CodeOf(kGuide).value, kCode);
  EXPECT_EQ(server.Count("GET", "/items/tour_shares"), requests) << "no second request";

  const CodeAnswer email = EmailOf(kCode);
  EXPECT_EQ(email.result, Results::Success);
  EXPECT_EQ(email.value, kGuide);
  // The code has the shape of a real one but belongs to no share, so this is NotFound and not
  // Failure.
  EXPECT_EQ(EmailOf("00000000-0000-4000-8000-000000000999").result, Results::NotFound);
  EXPECT_EQ(CodeOf("nobody@example.org").result, Results::NotFound);

  // Brackets in query keys must travel percent-encoded: filter[Name]=x goes out as
  // filter%5BName%5D=x, so no raw bracket may appear and each key must end in %5D before its
  // equals sign.
  for (const auto& r : server.Requests()) {
    if (r.path != "/items/tour_shares") continue;
    EXPECT_EQ(r.target.find('['), std::string::npos) << r.target;
    EXPECT_NE(r.target.find("%5D="), std::string::npos) << r.target;
  }
  EXPECT_EQ(server.TokenFailures(), 0);
  EXPECT_FALSE(ConsoleMentionsToken());
  // Proves that the request was logged at all. With a silent console the token check above would
  // pass without having examined anything.
  EXPECT_GT(device.ConsoleCount("Requesting user code from URL: " + server.BaseAddress() + "items/tour_shares"), 0);
}

TEST_F(UserCodeShareTest, OutsideTextIsSentAsOneValueOrRefusedAndAFailedRequestIsAFailure) {
  server.AddShare(CmsTestShare{"a-code", "a&access_token=x@example.org"});
  // The ampersand travels escaped: it adds no query key.
  EXPECT_EQ(CodeOf("a&access_token=x@example.org").value, "a-code");
  const auto last = server.Requests().back();
  EXPECT_EQ(last.query.count("access_token"), 1u);
  // Sent raw, the value would end at "a" and the rest would read as a second key. The server must
  // decode the whole text as the one filter value.
  EXPECT_EQ(last.query.find("filter[Name]")->second, "a&access_token=x@example.org");

  // A code that could not travel in a link is not asked for at all.
  const std::size_t before = server.Requests().size();
  for (const std::string& bad : {std::string(), std::string("a&b"), std::string("../x"), std::string("code#004"), std::string(65, 'a')})
    EXPECT_EQ(EmailOf(bad).result, Results::NotFound) << bad;
  // NotFound could also be the server's reply, so only the unchanged request count proves that
  // these codes were refused beforehand.
  EXPECT_EQ(server.Requests().size(), before);

  // An e-mail from the server names a cloud folder: one that cannot is no account.
  for (const std::string& evil : {std::string("../guides@x.org"), std::string("a/b@x.org"), std::string("no-at-sign")}) {
    // The text lengths are 15, 9 and 10, giving evil-15, evil-9 and evil-10: distinct codes that
    // can travel in a link, so the refusal is due to the e-mail.
    server.AddShare(CmsTestShare{"evil-" + std::to_string(evil.size()), evil});
    EXPECT_EQ(EmailOf("evil-" + std::to_string(evil.size())).result, Results::NotFound) << evil;
  }
  server.AddShare(CmsTestShare{"upper", "Guide@Example.ORG"});
  EXPECT_EQ(EmailOf("upper").value, kGuide) << "accounts are named case-folded";

  // This code is first asked for here, so no earlier answer of this test can hide the fault. A 503
  // leaves open whether the code exists and is a Failure, while a reply that cannot be parsed
  // counts as naming no account.
  server.SetFault("GET", "/items/tour_shares", CmsFault::Status, 503);
  EXPECT_EQ(EmailOf(kCode).result, Results::Failure);
  server.SetFault("GET", "/items/tour_shares", CmsFault::MalformedJson);
  EXPECT_EQ(EmailOf(kCode).result, Results::NotFound);
}

TEST_F(UserCodeShareTest, ANewCodeIsMadeForTheSignedInGuideAndFoundByTheLookUp) {
  auto out = std::make_shared<CodeAnswer>();
  handler->GenerateNewUserCode({}, [out](Results r, const std::optional<std::string>& c) { ++out->calls, out->result = r, out->value = c; });
  ASSERT_TRUE(device.Pump([&] { return out->calls > 0; }));
  EXPECT_EQ(out->result, Results::NotLoggedIn) << "nobody signed in: nothing is asked";
  EXPECT_EQ(server.Count("POST", "/items/tour_shares"), 0u);

  const std::string newGuide = "new.guide@example.org";
  // Nothing exists for this guide yet, so the code found at the end can only come from the POST.
  EXPECT_EQ(CodeOf(newGuide).result, Results::NotFound);
  UserPreferences prefs;
  prefs.userEmail = newGuide;
  // The sign-in is imitated by setting the two fields directly, so no login flow runs and the
  // handler sees just an e-mail and a flag.
  device.users->currentUserPrefs = prefs;
  device.users->isLoggedIn = true;
  *out = {};
  handler->GenerateNewUserCode({}, [out](Results r, const std::optional<std::string>& c) { ++out->calls, out->result = r, out->value = c; });
  ASSERT_TRUE(device.Pump([&] { return out->calls > 0; }));
  EXPECT_EQ(out->result, Results::Success);
  ASSERT_TRUE(out->value);
  bool made = false;
  // Name and code must match in the same item: the code handed to the caller has to be the one
  // stored for this guide.
  for (const CmsTestShare& s : server.Shares()) made |= s.Name == newGuide && s.uuid == *out->value;
  EXPECT_TRUE(made);
  // A copy, so the iterator found below stays valid however many requests the server records
  // later.
  const auto post = server.Requests();
  auto it = std::find_if(post.begin(), post.end(), [](const auto& r) { return r.method == "POST"; });
  ASSERT_NE(it, post.end());
  // The item as JSON: the server reads no form there, and makes no orphan row.
  EXPECT_TRUE(it->parts.empty());
  EXPECT_EQ(it->body, nlohmann::json({{"Name", newGuide}}).dump());
  EXPECT_EQ(server.Shares().size(), 2u) << "the guide's item beside the one there before";
  for (const CmsTestShare& s : server.Shares()) EXPECT_FALSE(s.nameIsNull);
  EXPECT_EQ(handler->CurrentUserCodeAndEmail()->first, *out->value);
}

TEST_F(UserCodeShareTest, ACodesTourIsLoadedAsATravellerAndKeepsNoOtherLogin) {
  PutGuideTour(42);
  // The persona is static state that outlives a test, so it is set here and not taken over from
  // whichever test ran before. As a Guest the load opens no popup.
  UserManager::SetCurrentPersona(std::make_shared<Guest>());
  EXPECT_EQ(LoadCode(kCode), Results::Success);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(device.manager->BelongsToLogin(kGuide));
  EXPECT_EQ(device.manager->GetVarevedodoData()->version, 42);
  EXPECT_EQ(UserManager::CurrentPersona()->Name(), "Traveller");
  EXPECT_EQ(handler->CurrentUserCodeAndEmail()->second, kGuide);
  EXPECT_EQ(LoadCode("00000000-0000-4000-8000-000000000999"), Results::NotFound);
}

// Both cases run on one fixture, so each round first puts back the tour, the login state and the
// persona. The popup's title tells which reason stopped the load.
TEST_F(UserCodeShareTest, SomeonesOwnTourIsReplacedOnlyWhenTheyAgreeAndDecliningChangesNothing) {
  PutGuideTour(42);
  struct Case {
    const char* what;
    bool loggedIn;
    const char* persona;
    const char* titleTerm;
  };
  for (const Case& c : {Case{"logged in as another guide", true, "Guide", "Share.CodeTriggeredWhilstLoggedIn.Title"},
                        Case{"a creator's own tour, not logged in", false, "Creator", "Share.CodeReplacesOwnTour.Title"}}) {
    SCOPED_TRACE(c.what);
    asked.clear();
    device.manager->LoadFromParsedJSON(device.manager->ParseJSON(TinyDatabase(7, "other@example.org")));
    device.users->isLoggedIn = c.loggedIn;
    UserPreferences prefs;
    prefs.userEmail = "other@example.org";
    // Without a login there are no preferences either, so in the second case only the Creator
    // persona is left to cause the popup.
    device.users->currentUserPrefs = c.loggedIn ? std::optional(prefs) : std::nullopt;
    // The two make_shared results have unrelated types. Converting one to the base pointer gives
    // the conditional a common type.
    UserManager::SetCurrentPersona(std::string_view(c.persona) == "Guide" ? std::shared_ptr<Persona>(std::make_shared<Guide>())
                                                                          : std::make_shared<Creator>());
    auto result = std::make_shared<std::optional<Results>>();
    handler->LoadDatabaseFromUserCode(kCode, [result](Results r) { *result = r; });
    ASSERT_TRUE(device.Pump([&] { return !asked.empty(); }));
    EXPECT_EQ(asked[0].titleTerm, c.titleTerm);
    // Declining answers within the call: the result is checked before another frame runs.
    asked[0].onClose();
    EXPECT_EQ(*result, Results::Failure);
    // Gives a load that had started in spite of the refusal time to show itself before the version
    // and persona are compared.
    device.Settle();
    EXPECT_EQ(device.manager->GetVarevedodoData()->version, 7);
    EXPECT_EQ(UserManager::CurrentPersona()->Name(), c.persona);
  }
  // Agreeing loads the shared tour.
  asked.clear();
  auto result = std::make_shared<std::optional<Results>>();
  // The last case's state still stands (a Creator with tour 7, not logged in), so the same popup
  // opens again.
  handler->LoadDatabaseFromUserCode(kCode, [result](Results r) { *result = r; });
  ASSERT_TRUE(device.Pump([&] { return !asked.empty(); }));
  asked[0].onContinue();
  ASSERT_TRUE(device.Pump([&] { return result->has_value(); }));
  EXPECT_EQ(*result, Results::Success);
  EXPECT_EQ(device.manager->GetVarevedodoData()->version, 42);
}

TEST_F(UserCodeShareTest, ATourThatNeverArrivesEndsInAFailureAfterTheBound) {
  // The code resolves, but the guide has no cloud copy and no cache copy.
  auto result = std::make_shared<std::optional<Results>>();
  UserManager::SetCurrentPersona(std::make_shared<Guest>());
  handler->LoadDatabaseFromUserCode(kCode, [result](Results r) { *result = r; });
  // Waits until the code is resolved and the login followed, so what follows tests the wait for
  // the tour and not the look-up.
  ASSERT_TRUE(device.Pump([&] { return !followed.empty(); }));
  device.Settle();
  EXPECT_FALSE(result->has_value());
  // One second past the bound, so the outcome does not hang on the exact frame in which it runs
  // out.
  device.world.RunFor(UserCodeShareHandler::kLoadWaitSeconds + 1.0);
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ(**result, Results::Failure);
}

// No CMS test server runs here, so the answers can only come from the table that both clients
// hold. One device writes a code and the other reads it.
TEST(EmbeddedTourShares, TheHandlerReadsTheEmbeddedTableAsItReadsTheCmsAndTwoDevicesShareIt) {
  auto table = std::make_shared<TourShareTable>();
  CloudDevice guide, visitor;
  auto handlerOn = [&](CloudDevice& d) {
    UserCodeShareCollaborators c;
    c.cmsBaseAddress = "https://cms.example.org/";
    c.accessToken = CmsTestServer::kToken;
    c.client = std::make_shared<EmbeddedTourSharesClient>(d.world, table, c.cmsBaseAddress, nullptr);
    c.userManager = d.users->Weak<UserManager>();
    return std::make_unique<UserCodeShareHandler>(d.world, std::move(c));
  };
  auto ofGuide = handlerOn(guide);
  auto ofVisitor = handlerOn(visitor);
  UserPreferences prefs;
  // In a query string a plus can mean a space and an ampersand separates keys. The address must
  // reach the table and come back unchanged.
  prefs.userEmail = "a+b&c@example.org";
  guide.users->currentUserPrefs = prefs;
  std::optional<std::string> made;
  ofGuide->GenerateNewUserCode({}, [&](Results r, const std::optional<std::string>& code) {
    EXPECT_EQ(r, Results::Success);
    made = code;
  });
  ASSERT_TRUE(guide.Pump([&] { return made.has_value(); }));
  ASSERT_EQ(table->items.size(), 1u);
  EXPECT_EQ(table->items[0], std::make_pair(*made, prefs.userEmail));
  std::optional<std::string> email;
  ofVisitor->GetEmailFromUserCode(*made, [&](Results r, const std::optional<std::string>& e) {
    EXPECT_EQ(r, Results::Success);
    // A success without an e-mail still ends the wait and then fails on the comparison, which
    // shows the cause better than a time-out.
    email = e.value_or("<none>");
  });
  ASSERT_TRUE(visitor.Pump([&] { return email.has_value(); }));
  EXPECT_EQ(*email, prefs.userEmail);
}

}  // namespace
}  // namespace Mirvel::Data::Testing
