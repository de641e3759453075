// Tag cards of a station row: which cards a station gets, their labels and
// icons, when they are rebuilt, and how a card fits its label.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/TestTerms.h"
#include "data/StationRecord.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/FlexibleGridLayoutGroup.h"
#include "ui/IconRepository.h"
#include "ui/TagCardBehaviour.h"
#include "ui/TagCardManager.h"

namespace Mirvel::UI {
namespace {

using Data::Tag;

// Fixture with one world per test, holding a single node that carries the grid and the manager.
// The scope is declared after the world, so it is destroyed first. The raw pointers refer to
// components of that node and are usable only while the world lives.
struct TagCards : ::testing::Test {
  Engine::World world;
  Engine::World::Scope scope{world};
  std::shared_ptr<IconRepository> icons = IconRepository::Default();
  TagCardManager* manager = nullptr;
  FlexibleGridLayoutGroup* grid = nullptr;

  void SetUp() override {
    Engine::Node* node = world.CreateNode("Tags");
    node->AddComponent<Engine::RectTransform>()->SetSizeDelta({400.0f, 40.0f});
    grid = node->AddComponent<FlexibleGridLayoutGroup>();
    manager = node->AddComponent<TagCardManager>();
    // The builder below is stored in the manager, so it captures its own shared pointer instead of
    // the fixture's this.
    auto repository = icons;
    // The template's builder runs on the root node of a card and wires by hand what the behaviour
    // needs: a label child, an icon child, the padding and the icon source. Label and icon are
    // held as weak references.
    manager->tagCard = {"TagCard", [repository](Engine::World& w, Engine::Node& root) {
                          root.AddComponent<Engine::RectTransform>();
                          auto* card = root.AddComponent<TagCardBehaviour>();
                          card->tagCardLabel = w.CreateNode("Label", &root)->AddComponent<Engine::Text>()->Weak<Engine::Text>();
                          card->tagIcon = w.CreateNode("Icon", &root)->AddComponent<Engine::Image>()->Weak<Engine::Image>();
                          // The sums matter to the size test: 10 + 12 = 22 across and 3 + 5 = 8
                          // down.
                          card->padding = {10, 12, 3, 5};
                          card->iconRepository = repository;
                        }};
  }

  void Translate(const std::string& csvRows) { Mirvel::Testing::ImportEnglishTerms(world, csvRows); }

  // The live cards, in child order.
  std::vector<TagCardBehaviour*> Cards() const {
    std::vector<TagCardBehaviour*> live;
    // A replaced card can still be among the children while it is being destroyed. Counting it
    // would mix old cards with the new ones.
    for (Engine::Node* child : manager->GetNode().Children())
      if (!child->IsDestroying())
        if (auto* card = child->GetComponent<TagCardBehaviour>()) live.push_back(card);
    return live;
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (TagCardBehaviour* card : Cards()) labels.push_back(card->tagCardLabel.Get()->GetText());
    return labels;
  }
};

// The mode matters only for an empty tag list, so tests that pass tags can leave it out.
Data::StationRecord Station(std::vector<Tag> tags, Data::CalibrationMode mode = Data::CalibrationMode::ImageMarker) {
  Data::StationRecord s;
  s.stationID = "001";
  s.tags = std::move(tags);
  s.calibrationMode = mode;
  return s;
}

TEST_F(TagCards, StationGetsOneCardPerTagOrOneForItsKind) {
  struct Case {
    const char* name;
    std::vector<Tag> tags;
    Data::CalibrationMode mode;
    std::vector<std::string> labels;
    std::vector<General::Icon> icons;
  };
  const std::vector<Case> cases = {
      {"untagged free placement", {}, Data::CalibrationMode::FreePlacement, {"Home Mode"}, {General::Icon::NoARStation}},
      {"untagged image marker", {}, Data::CalibrationMode::ImageMarker, {"On Site"}, {General::Icon::ArStation}},
      {"tags win over the mode",
       {Tag::HomeMode, Tag::OnSite},
       Data::CalibrationMode::FreePlacement,
       {"Home Mode", "On Site"},
       {General::Icon::NoARStation, General::Icon::ArStation}},
  };
  // The cases share one manager, so each one also has to replace the cards of the case before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager->SetOrUpdateTagCards(Station(c.tags, c.mode));
    EXPECT_EQ(Labels(), c.labels);
    auto cards = Cards();
    // The loop below indexes both lists with one counter, so unequal sizes must end the test here.
    ASSERT_EQ(cards.size(), c.icons.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
      EXPECT_EQ(cards[i]->tagIcon.Get()->Sprite(), icons->GetIcon(c.icons[i]));
      // The flow layout places only copies named so.
      EXPECT_NE(cards[i]->GetNode().Name().find("Clone"), std::string::npos);
    }
  }
  // A tag outside the enum gets no icon and its number as label.
  manager->SetOrUpdateTagCards(Station({static_cast<Tag>(5)}));
  EXPECT_EQ(Cards().at(0)->tagIcon.Get()->Sprite(), nullptr);
}

TEST_F(TagCards, TranslatedTitlesReplaceTheSpeltOutNames) {
  // The second row has an empty text. An empty translation counts as none, so that label falls
  // back to the spelt-out "On Site".
  Translate("HomeMode.Title,Text,,At home\r\nOnSiteMode.Title,Text,,\r\n");
  manager->SetOrUpdateTagCards(Station({Tag::HomeMode, Tag::OnSite}));
  EXPECT_EQ(Labels(), (std::vector<std::string>{"At home", "On Site"}));
}

TEST_F(TagCards, CardsAreRebuiltOnlyWhenTheTagsChange) {
  Data::StationRecord tagged = Station({Tag::OnSite});
  manager->SetOrUpdateTagCards(tagged);
  TagCardBehaviour* first = Cards().at(0);
  manager->SetOrUpdateTagCards(tagged);
  // Comparing addresses shows that the very same card was kept, which equal labels alone would
  // not.
  EXPECT_EQ(Cards().at(0), first);

  // The record object stays the same while its list grows from one tag to two. The manager has to
  // compare the tags themselves to notice.
  tagged.AddTag(Tag::HomeMode);  // edited in place
  manager->SetOrUpdateTagCards(tagged);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"On Site", "Home Mode"}));

  // An untagged station builds its one card again every time.
  Data::StationRecord untagged = Station({});
  manager->SetOrUpdateTagCards(untagged);
  TagCardBehaviour* single = Cards().at(0);
  manager->SetOrUpdateTagCards(untagged);
  ASSERT_EQ(Cards().size(), 1u);
  // The old card may be gone by now, so its pointer is only compared, not followed.
  EXPECT_NE(Cards().at(0), single);

  // Without a card template nothing happens.
  manager->tagCard = {};
  manager->SetOrUpdateTagCards(Station({Tag::HomeMode}));
  // The card left is the one of the untagged image marker station. Existing cards must therefore
  // not be cleared when there is no template to build new ones from.
  EXPECT_EQ(Labels(), std::vector<std::string>{"On Site"});
}

TEST_F(TagCards, FormattedTextSpacesWordsAndTrims) {
  // Capitals after the first letter get a space before them, even in a row: "ABC" becomes "A B C".
  // Spaces at the ends go, so "  X " becomes "X".
  const std::pair<const char*, const char*> cases[] = {
      {"HomeMode", "Home Mode"}, {"OnSite", "On Site"}, {"ABC", "A B C"}, {"lower", "lower"}, {"", ""}, {"  X ", "X"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TagCardBehaviour::ToFormattedText(in), out) << in;
}

TEST_F(TagCards, CardFitsItsLabelPlusPaddingAndReflowsTheGrid) {
  manager->SetOrUpdateTagCards(Station({Tag::HomeMode}));
  world.StepFrames(2);
  TagCardBehaviour* card = Cards().at(0);
  Engine::Text* label = card->tagCardLabel.Get();
  auto* rect = card->GetNode().GetComponent<Engine::RectTransform>();
  // Measures the label again at each call, so the same formula serves the short and the long text.
  auto expected = [&] {
    return glm::vec2(label->PreferredWidth() + 22.0f, label->PreferredHeight() + 8.0f);
  };
  EXPECT_EQ(rect->Rect().Size(), expected());

  world.StepFrames(2);
  // The flag has to be clear before the text changes, or the check after the change would prove
  // nothing.
  ASSERT_FALSE(grid->isDirty);
  label->SetText("A much longer label");
  // Just one frame: after two the flag is clear again, as the steps around this one show, and the
  // reflow request would go unseen.
  world.StepFrames(1);
  EXPECT_EQ(rect->Rect().Size(), expected());
  EXPECT_TRUE(grid->isDirty);
  // Once fitted, nothing changes and nothing is marked.
  world.StepFrames(2);
  ASSERT_FALSE(grid->isDirty);
  // A call that finds the size already right must not mark the grid, otherwise a settled card
  // would keep causing new layouts.
  card->UpdateCardSize();
  EXPECT_FALSE(grid->isDirty);
}

}  // namespace
}  // namespace Mirvel::UI
