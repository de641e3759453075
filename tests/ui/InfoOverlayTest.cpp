/*
 * Drives an InfoOverlay through simulated frames and checks which toasts it lists, how opaque they
 * are and when their pooled views are released. The fixture registers a translator and an AR
 * switch in the world before the overlay is added, subscribes to its shown and removed events,
 * then steps one frame to start it. Tests ask for toasts through Show, move time with Frames or
 * Run, and read the result from Terms, Alphas and the event log. A faded removal or a clear-all
 * needs further frames before its views are free, so the tests step the world before they reuse a
 * term or count active views.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/CanvasGroup.h"
#include "engine/Event.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/IARSwitch.h"
#include "frame/ITermTranslator.h"
#include "frame/IToastService.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/InfoOverlay.h"
#include "ui/Toast.h"

namespace Mirvel::UI::Testing {
namespace {

// Steps add up without rounding, so 0.25 s is exactly 16 frames and a time-out comes due on a
// predictable frame.
constexpr double kFrame = 1.0 / 64.0;  // exact in binary

// Answers from a map that tests may change while the overlay runs. A missing term gives nullopt,
// which stays distinct from a term translated to an empty text.
class Translator : public General::ITermTranslator {
 public:
  explicit Translator(Engine::World& world) {
    // Members are constructed before the constructor body runs, so anchor_ is ready here although
    // it is declared last.
    Register(world, Engine::WeakPtr<General::ITermTranslator>(this, anchor_.Flag()));
  }
  std::map<std::string, std::string> texts;
  std::optional<std::string> TranslationOf(const std::string& term) const override {
    auto it = texts.find(term);
    return it == texts.end() ? std::nullopt : std::optional<std::string>(it->second);
  }

 private:
  Engine::WeakAnchor anchor_;
};

class ARSwitch : public General::IARSwitch {
 public:
  explicit ARSwitch(Engine::World& world) {
    Register(world, Engine::WeakPtr<General::IARSwitch>(this, anchor_.Flag()));
  }
  bool on = false;
  Engine::Event<bool> changed;
  bool IsAREnabled() const override { return on; }
  Engine::Event<bool>& OnARChanged() override { return changed; }
  // The state is stored before the event is raised, so a handler that asks IsAREnabled sees the
  // new value. The event is raised even when the value stays the same.
  void Switch(bool value) {
    on = value;
    changed.Raise(value);
  }

 private:
  Engine::WeakAnchor anchor_;
};

// An overlay under a root node, with a translator and an AR switch that
// exist before it wakes, as in the main scene; started by one frame.
class InfoOverlayTest : public ::testing::Test {
 protected:
  // Declared first because the translator and the switch take it in their constructors; it is also
  // destroyed after them.
  Engine::World world;
  Translator translator{world};
  ARSwitch ar{world};
  InfoOverlay* overlay = nullptr;
  // Both events write to one log, so the order between showings and removals can be checked too.
  std::vector<std::string> events;

  void SetUp() override {
    translator.texts = {{"Toast.A", "Alpha"}, {"Toast.B", "Bravo"}, {"Toast.C", "Charlie"}};
    overlay = world.CreateNode("InfoOverlay")->AddComponent<InfoOverlay>();
    overlay->Own(overlay->OnToastShown.Subscribe(
        [this](const std::string&, const std::string& text) { events.push_back("shown " + text); }));
    overlay->Own(overlay->OnToastRemoved.Subscribe(
        [this](const std::string&, const std::string& text) { events.push_back("removed " + text); }));
    Frames(1);
  }

  // Frames counts steps, for effects that take one frame each; Run takes seconds, for time-outs
  // and retries.
  void Frames(int n) { world.StepFrames(n, kFrame); }
  void Run(double seconds) { world.RunFor(seconds, kFrame); }

  // The id the overlay reported at once, or "" when it reported none (yet).
  std::string Show(const std::string& term, float timeout = 0.0f) {
    // The string is shared with the callback because a showing asked for during a clear-all
    // reports its id after this function has returned; a reference to a local would dangle by
    // then.
    auto id = std::make_shared<std::string>();
    overlay->ShowTerm(term, nullptr, [id](const std::string& shown) { *id = shown; }, timeout);
    return *id;
  }
  std::vector<std::string> Terms() const {
    std::vector<std::string> terms;
    for (const Toast* t : overlay->Toasts()) terms.push_back(t->currentTerm);
    return terms;
  }
  // Follows the order of Toasts(), oldest first, so index i here and in Terms() means the same
  // toast.
  std::vector<float> Alphas() const {
    std::vector<float> alphas;
    for (const Toast* t : overlay->Toasts()) alphas.push_back(t->Alpha());
    return alphas;
  }
  static std::string LabelOf(const Toast& toast) { return toast.label->GetText(); }
};

// The size check guards the indexing below. A failed ASSERT leaves this helper but not the calling
// test, which carries on. The tolerance covers values such as 1/3 that a float cannot hold
// exactly.
void ExpectAlphas(const std::vector<float>& actual, const std::vector<float>& expected, const std::string& label) {
  ASSERT_EQ(actual.size(), expected.size()) << label;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << label << " #" << i;
}

// The expected alpha of toast i of n, counted from the oldest, is (i + 1) / n: three toasts give
// 1/3, 2/3 and 1, and the two left after a removal give 1/2 and 1, whichever one went.
TEST_F(InfoOverlayTest, ToastsFadeByAgeAndTheRestRegainAlphaAfterARemoval) {
  Show("Toast.A");
  ExpectAlphas(Alphas(), {1.0f}, "one");
  Show("Toast.B");
  Show("Toast.C");
  ExpectAlphas(Alphas(), {1.0f / 3, 2.0f / 3, 1.0f}, "three, oldest first");

  struct Case {
    const char* label;
    int removed;  // index, oldest first
    bool instantly;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"newest, faded", 2, false, {"Toast.A", "Toast.B"}},
      {"newest, instantly", 2, true, {"Toast.A", "Toast.B"}},
      {"oldest, faded", 0, false, {"Toast.B", "Toast.C"}},
      {"middle, instantly", 1, true, {"Toast.A", "Toast.C"}},
  };
  for (const Case& c : cases) {
    overlay->RemoveAllToasts();
    // Enough for the clear-all to end: it takes one frame per toast, and at most three are left
    // from the step before. Until then new showings would be put off and Show would return "".
    Frames(5);
    ASSERT_TRUE(overlay->Toasts().empty()) << c.label;
    // A braced list is evaluated left to right, so Toast.A is the oldest and the ids line up with
    // Case::removed.
    std::vector<std::string> ids{Show("Toast.A"), Show("Toast.B"), Show("Toast.C")};
    // The pointer is fetched first because releasing the view empties its id, after which it could
    // not be looked up.
    Toast* removed = overlay->FindToast(ids[c.removed]);
    ASSERT_NE(removed, nullptr) << c.label;
    overlay->RemoveToast(ids[c.removed], c.instantly);
    EXPECT_EQ(Terms(), c.left) << c.label;
    // A faded removal has two stages: the toast leaves the list at once, but its view stays active
    // until the next frame. That is why Terms() has two entries here while ActiveCount() is still
    // 3.
    if (!c.instantly) {
      EXPECT_EQ(removed->Alpha(), 0.0f) << c.label;
      EXPECT_TRUE(removed->GetNode().ActiveSelf()) << c.label << ": released when the fade completes";
      EXPECT_EQ(overlay->ActiveCount(), 3u) << c.label;
      Frames(1);
    }
    EXPECT_FALSE(removed->GetNode().ActiveSelf()) << c.label;
    EXPECT_TRUE(removed->id.empty()) << c.label;
    EXPECT_EQ(overlay->ActiveCount(), 2u) << c.label;
    ExpectAlphas(Alphas(), {0.5f, 1.0f}, c.label);
  }
}

TEST_F(InfoOverlayTest, ShowTermReportsAFreshGuidOnlyForANewToast) {
  const std::string first = Show("Toast.A");
  // The shape of a random (version 4) UUID in lower case: the third group starts with 4, the
  // fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << first;
  ASSERT_NE(overlay->FindToast(first), nullptr);
  EXPECT_EQ(LabelOf(*overlay->FindToast(first)), "Alpha");

  EXPECT_EQ(Show("Toast.A"), "") << "a term on screen is not shown again and reports nothing";
  EXPECT_EQ(overlay->Toasts().size(), 1u);

  overlay->RemoveToast(first, true);
  const std::string again = Show("Toast.A");
  EXPECT_FALSE(again.empty());
  EXPECT_NE(again, first) << "the same view, a new showing";
  // Toast.A is on screen again under a new id, so removing by the old one must neither take it
  // away nor raise an event.
  overlay->RemoveToast(first, true);
  EXPECT_EQ(Terms(), std::vector<std::string>{"Toast.A"}) << "the old id names nothing any more";

  // A set drops duplicates, so four entries after four insertions mean that no id was repeated.
  std::set<std::string> ids{again};
  for (const char* term : {"Toast.B", "Toast.C", "Toast.Unknown"}) ids.insert(Show(term));
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(LabelOf(*overlay->Toasts().back()), "Toast.Unknown") << "an untranslated term shows itself";
  // Six entries: the refused second showing of Toast.A and the removal by the outdated id leave no
  // trace.
  EXPECT_EQ(events, (std::vector<std::string>{"shown Alpha", "removed Alpha", "shown Alpha", "shown Bravo",
                                               "shown Charlie", "shown Toast.Unknown"}));
}

TEST_F(InfoOverlayTest, TheRegisteredToastServiceResolvesIconsAndColoursByName) {
  auto noInternet = std::make_shared<Engine::Texture2D>(4, 4);
  // A null texture stands for an unknown name. The hook holds its own reference to the texture,
  // and the sprite is later compared by pointer.
  overlay->iconByName = [noInternet](const std::string& name) {
    return name == "NoInternet" ? noInternet : nullptr;
  };
  const glm::vec4 red{1, 0, 0, 1}, blue{0, 0, 1, 1}, green{0, 1, 0, 1};
  // The colours are captured by value because the overlay, a part of the fixture's world, outlives
  // the locals of this test. Names outside the theme give nullopt.
  overlay->themeColor = [=](std::string_view name) -> std::optional<glm::vec4> {
    if (name == InfoOverlay::kBackgroundColorName) return red;
    if (name == InfoOverlay::kForegroundColorName) return blue;
    if (name == "NotificationWarningColor") return green;
    return std::nullopt;
  };
  General::IToastService* service = General::IToastService::Registered();
  // Requests go through the interface pointer from here on, while their effect is read from the
  // overlay behind it.
  ASSERT_EQ(service, static_cast<General::IToastService*>(overlay));

  General::ToastTermRequest request;
  request.term = "Toast.A";
  request.icon = "NoInternet";
  // The request names just a background, so the label and icon colours have to come from the
  // theme.
  request.backgroundColor = "NotificationWarningColor";
  std::string id;
  service->ShowTerm(request, [&id](const std::string& shown) { id = shown; });
  Toast* toast = overlay->FindToast(id);
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->panel->Color(), green);
  EXPECT_EQ(toast->label->Color(), blue) << "no name: the theme's toast colour";
  EXPECT_EQ(toast->icon->Color(), blue);
  EXPECT_TRUE(toast->icon->GetNode().ActiveSelf());
  EXPECT_EQ(toast->icon->Sprite(), noInternet);

  // The released view stays in the pool, so the pointer can still be used to see that the colours
  // and the icon were reset.
  service->RemoveToast(id, true);
  EXPECT_EQ(toast->panel->Color(), red) << "released views get the theme's colours back";
  EXPECT_FALSE(toast->icon->GetNode().ActiveSelf());

  request.term = "Toast.B";
  request.icon = "Unknown";
  // An emptied name counts as no name, so the panel must be the theme's red and not the green of
  // the earlier request.
  request.backgroundColor.clear();
  service->ShowTerm(request, [&id](const std::string& shown) { id = shown; });
  // It has to be the same view, or the checks below would say nothing about leftovers from its
  // first use.
  ASSERT_EQ(overlay->FindToast(id), toast) << "the pooled view is reused";
  EXPECT_FALSE(toast->icon->GetNode().ActiveSelf()) << "an unknown icon shows none";
  EXPECT_EQ(toast->panel->Color(), red);
}

// Each row shows Toast.A for 2 s and may update it after 1 s. A time-out of 0 in the update keeps
// the running one, a positive one counts from the update: 1 + 3 = 4 s. An empty term refuses the
// whole update, so its 3 s are ignored and the toast goes at 2 s. A negative value is this table's
// own mark for making no update.
TEST_F(InfoOverlayTest, TimeOutsRemoveToastsAndUpdatesMayRestartThem) {
  struct Case {
    const char* label;
    std::string newTerm;
    float updateTimeout;  // at 1 s; the toast's own time-out is 2 s
    bool updated;
    double goneAfter;  // seconds from the start
  };
  const Case cases[] = {
      {"no update", "", -1.0f, false, 2.0},
      {"new term, keeps the time-out", "Toast.B", 0.0f, true, 2.0},
      {"new term, restarts the time-out", "Toast.B", 3.0f, true, 4.0},
      {"empty term changes nothing", "", 3.0f, false, 2.0},
  };
  for (const Case& c : cases) {
    const std::string id = Show("Toast.A", 2.0f);
    // Shown without a time-out, so it must outlast Toast.A and regain full alpha once it is alone.
    Show("Toast.C");  // stays
    Run(1.0);
    if (c.updateTimeout >= 0.0f) {
      EXPECT_EQ(overlay->UpdateToastIfExisting(id, c.newTerm, c.updateTimeout), c.updated) << c.label;
      EXPECT_EQ(LabelOf(*overlay->FindToast(id)), c.updated ? "Bravo" : "Alpha") << c.label;
    }
    // Stops 0.1 s before the expected end, and the next Run goes 0.1 s past it. For 2.0 that means
    // looks at about 1.9 s and 2.1 s, a margin of several frames on both sides.
    Run(c.goneAfter - 1.0 - 0.1);
    EXPECT_NE(overlay->FindToast(id), nullptr) << c.label << ": not yet";
    Run(0.2);
    EXPECT_EQ(overlay->FindToast(id), nullptr) << c.label << ": timed out";
    EXPECT_EQ(Terms(), std::vector<std::string>{"Toast.C"}) << c.label;
    ExpectAlphas(Alphas(), {1.0f}, c.label);
    // The next row shows the same terms again, and a term still on screen would be refused and
    // report no id.
    overlay->RemoveAllToasts();
    Frames(3);
  }
  // An id that names no toast is reported as false.
  EXPECT_FALSE(overlay->UpdateToastIfExisting("no-such-id", "Toast.B", 1.0f));
}

TEST_F(InfoOverlayTest, AnOldTimeOutLeavesTheNextShowingOfItsViewAlone) {
  const std::string first = Show("Toast.A", 2.0f);
  Toast* view = overlay->FindToast(first);
  Run(0.5);
  overlay->RemoveToast(first, true);
  EXPECT_EQ(overlay->FindToast(Show("Toast.B")), view) << "the pool hands out the same view";
  // Now at 2.5 s, past the 2 s at which the first showing would have timed out. That time-out must
  // not hit Toast.B, which sits in the same view.
  Run(2.0);
  EXPECT_EQ(Terms(), std::vector<std::string>{"Toast.B"});
}

// The time-out comes due while the removal by id is still fading: without
// binding removals to the showing's id, the time-out's second removal
// released the view after it had already been taken for the next term.
TEST_F(InfoOverlayTest, ATimeOutRacingARemovalByIdLeavesTheNextShowingAlone) {
  const std::string first = Show("Toast.A", 1.0f);
  Toast* view = overlay->FindToast(first);
  // Leaves 0.1 s of the time-out. The single step of 0.2 s below crosses it while the fade is
  // pending; steps of 1/64 s would finish the fade several frames earlier and the two would not
  // meet.
  Run(0.9);
  overlay->RemoveToast(first, false);
  world.Step(0.2);  // the time-out comes due, then the fade completes and releases the view
  ASSERT_FALSE(view->GetNode().ActiveSelf());
  const std::string second = Show("Toast.B");
  ASSERT_EQ(overlay->FindToast(second), view);
  // Gives a leftover removal time to act; if one were still bound to the view, Toast.B would
  // vanish here.
  Frames(3);
  EXPECT_EQ(Terms(), std::vector<std::string>{"Toast.B"});
  EXPECT_TRUE(view->GetNode().ActiveSelf());
  EXPECT_EQ(view->id, second);
}

TEST_F(InfoOverlayTest, ClearAllFadesOnePerFrameOldestFirstThenShowsWhatWasAskedMeanwhile) {
  const std::vector<std::string> ids{Show("Toast.A"), Show("Toast.B"), Show("Toast.C")};
  // A copy of the list, so the views can still be inspected after the overlay has emptied its own.
  const std::vector<Toast*> views = overlay->Toasts();
  // One digit per view, oldest first: 0 when fully transparent, 1 otherwise. Before the clear-all
  // it would read 111, as even the oldest of three has an alpha of 1/3.
  auto faded = [&] {
    std::string pattern;
    for (Toast* v : views) pattern += v->Alpha() == 0.0f ? '0' : '1';
    return pattern;
  };
  // The oldest toast fades inside this call and the others follow one per frame: 011, 001, 000.
  // The list keeps its three entries until the third frame, when the views are released together.
  overlay->RemoveAllToasts();
  EXPECT_TRUE(overlay->IsClearingToasts());
  EXPECT_EQ(faded(), "011");

  overlay->RemoveToast(ids[2], true);
  EXPECT_EQ(overlay->Toasts().size(), 3u) << "single removals wait for the clear-all";
  std::string lateId;
  overlay->ShowTerm("Toast.D", nullptr, [&lateId](const std::string& id) { lateId = id; }, 0.0f);
  EXPECT_TRUE(lateId.empty());

  Frames(1);
  EXPECT_EQ(faded(), "001");
  Frames(1);
  EXPECT_EQ(faded(), "000");
  Frames(1);
  EXPECT_FALSE(overlay->IsClearingToasts());
  EXPECT_TRUE(overlay->Toasts().empty());
  for (Toast* v : views) EXPECT_FALSE(v->GetNode().ActiveSelf());
  EXPECT_EQ(overlay->ActiveCount(), 0u);

  // The request is retried after 0.25 s, which is 16 frames. Three have passed already, so this
  // run goes beyond the retry.
  Run(0.25);
  ASSERT_FALSE(lateId.empty()) << "shown 0.25 s after it was asked for";
  EXPECT_EQ(Terms(), std::vector<std::string>{"Toast.D"});
  ExpectAlphas(Alphas(), {1.0f}, "alone");
  // Skips the three entries for showing Alpha, Bravo and Charlie.
  EXPECT_EQ(std::vector<std::string>(events.begin() + 3, events.end()),
            (std::vector<std::string>{"removed Alpha", "removed Bravo", "removed Charlie", "shown Toast.D"}));
}

TEST_F(InfoOverlayTest, AShowingAskedForDuringALongClearAllWaitsUntilItEnds) {
  for (const char* term : {"Toast.A", "Toast.B", "Toast.C"}) Show(term);
  std::vector<std::string> terms;
  // The terms must differ, since one that is already on screen is not shown a second time.
  for (int i = 0; i < 30; ++i) terms.push_back("Toast.Extra" + std::to_string(i));
  for (const std::string& term : terms) Show(term);
  overlay->RemoveAllToasts();  // 33 frames, past the first retry at 0.25 s = 16 frames
  Show("Toast.Late");
  // About 19 frames: past the retry at 16, but short of the 33 the clear-all takes. The late toast
  // must be put off again, not dropped or added to the list being cleared.
  Run(0.3);
  EXPECT_TRUE(overlay->IsClearingToasts());
  EXPECT_EQ(Terms().size(), 33u) << "asked again, still waiting";
  // Brings the total to 0.8 s. The clear-all ends after 33 frames, about 0.52 s, which leaves time
  // for another retry.
  Run(0.5);
  EXPECT_FALSE(overlay->IsClearingToasts());
  EXPECT_EQ(Terms(), std::vector<std::string>{"Toast.Late"});
}

// Both directions count as a change. The second pass shows the same terms again, which works
// because the first clear-all has finished.
TEST_F(InfoOverlayTest, SwitchingAROnOrOffRemovesEveryToast) {
  for (bool on : {true, false}) {
    Show("Toast.A", 5.0f);
    Show("Toast.B");
    ar.Switch(on);
    EXPECT_TRUE(overlay->IsClearingToasts()) << on;
    Frames(3);
    EXPECT_TRUE(overlay->Toasts().empty()) << on;
    EXPECT_EQ(overlay->ActiveCount(), 0u) << on;
  }
}

TEST_F(InfoOverlayTest, AnARSwitchThatWakesAfterTheOverlayIsFollowedToo) {
  // A world of its own, because the fixture's switch is registered before its overlay wakes.
  Engine::World other;
  auto* late = other.CreateNode("InfoOverlay")->AddComponent<InfoOverlay>();
  ARSwitch lateSwitch(other);  // registered after the overlay woke, before it starts
  other.StepFrames(1, kFrame);
  // No id is needed here, so the callback is left empty.
  late->ShowTerm("Toast.A", nullptr, {}, 0.0f);
  lateSwitch.Switch(true);
  other.StepFrames(3, kFrame);
  EXPECT_TRUE(late->Toasts().empty());
}

// The hook runs when a toast is taken while no other is in use, not for each showing.
TEST_F(InfoOverlayTest, TheToastSoundIsAskedForOnlyForTheFirstToastInUse) {
  int sounds = 0;
  overlay->onFirstToastTaken = [&sounds] { ++sounds; };
  const std::string a = Show("Toast.A");
  Show("Toast.B");
  EXPECT_EQ(sounds, 1);
  overlay->RemoveToast(a, true);
  Show("Toast.C");
  EXPECT_EQ(sounds, 1) << "another toast is still on screen";
  overlay->RemoveAllToasts();
  // Two toasts are left and clear within these frames. Without the wait the next showing would be
  // put off and no second sound counted.
  Frames(4);
  Show("Toast.A");
  EXPECT_EQ(sounds, 2);
}

TEST_F(InfoOverlayTest, LabelsFollowALanguageChange) {
  const std::string id = Show("Toast.A");
  translator.texts["Toast.A"] = "Alfa";
  // Changing the map alone does not touch a label that is already set; this call makes the toast
  // read its term again. The id stays, as it is still the same showing.
  Platform::Localization::LocalizationManager::Of(world).LocalizeAll();
  EXPECT_EQ(LabelOf(*overlay->FindToast(id)), "Alfa");
}

TEST_F(InfoOverlayTest, ToastsWithoutACanvasGroupAreStillRemovedAndCleared) {
  // Set before a toast is shown, so that the toasts below are built from it. It has a label but no
  // canvas group, hence no alpha to fade, and its panel and icon stay unset.
  overlay->toastTemplate = Engine::Template{"Bare", [](Engine::World& w, Engine::Node& root) {
                                              auto* toast = root.AddComponent<Toast>();
                                              toast->label = w.CreateNode("Label", &root)
                                                                 ->AddComponent<Engine::Text>()
                                                                 ->Weak<Engine::Text>();
                                            }};
  const std::string a = Show("Toast.A");
  Show("Toast.B");
  overlay->RemoveToast(a, false);
  EXPECT_EQ(Terms(), std::vector<std::string>{"Toast.B"});
  EXPECT_EQ(overlay->ActiveCount(), 1u) << "no fade to wait for";
  // With nothing to fade, the clear-all is complete when the call returns, without a single frame.
  overlay->RemoveAllToasts();
  EXPECT_FALSE(overlay->IsClearingToasts());
  EXPECT_TRUE(overlay->Toasts().empty());
}

}  // namespace
}  // namespace Mirvel::UI::Testing
