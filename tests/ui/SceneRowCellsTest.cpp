// The scene title cell a scrolling scene list would show.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/SceneRecord.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "platform/localization/LanguageSource.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/SelectorCellView.h"

namespace Mirvel::UI {
namespace {

TEST(SelectorCellView, ShowsTheScenesTitleTranslatedOrTheTermItself) {
  Engine::World world;
  auto& localization = Platform::Localization::LocalizationManager::Of(world);
  std::string error;
  // The "English [en]" column is what makes "en" selectable below. The empty field between the two
  // commas is Desc.
  ASSERT_TRUE(localization.AddSource("Terms").ImportCsv(
      "Key,Type,Desc,English [en]\r\nScene.Harbour.Title,Text,,The old harbour\r\n",
      Platform::Localization::TermMergeMode::Replace, error))
      << error;
  ASSERT_TRUE(localization.SetCurrentLanguage("en"));
  auto* cell = world.CreateNode("Cell")->AddComponent<SelectorCellView>();
  auto* text = world.CreateNode("Text")->AddComponent<Engine::Text>();
  // The cell reaches its text through a weak handle, and the text sits on a separate node, so the
  // test wires the two by hand.
  cell->cellText = text->Weak<Engine::Text>();
  const struct {
    const char* term;
    // The first term has a row in the imported table. The second has none, so the cell must fall
    // back to the term string.
    const char* shown;
  } cases[] = {{"Scene.Harbour.Title", "The old harbour"}, {"Scene.Unknown.Title", "Scene.Unknown.Title"}};
  for (const auto& c : cases) {
    SelectorData data;
    data.sceneRecord = std::make_shared<Data::SceneRecord>();
    data.sceneRecord->titleTerm = c.term;
    cell->SetData(data);
    EXPECT_EQ(text->GetText(), c.shown) << c.term;
  }
  // The expected string is left over from the last loop case, so this check depends on the order
  // of cases.
  cell->SetData(SelectorData{});
  EXPECT_EQ(text->GetText(), "Scene.Unknown.Title") << "no scene: the cell keeps what it showed";
}

}  // namespace
}  // namespace Mirvel::UI
