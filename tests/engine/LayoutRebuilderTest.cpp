/*
 * Tests when layout rebuilds run, in what order they measure, and which requests are merged or
 * dropped. Tree nests a vertical group inside a horizontal one, with a Probe at the bottom that
 * writes its measuring calls and its LateUpdate to a journal. MarkLayoutForRebuild queues work for
 * the next World::Step, while ForceRebuildLayoutImmediate does it during the call. In both cases
 * the UI system's rebuilding flag is up while elements are measured and down again afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/HorizontalLayoutGroup.h"
#include "engine/ILayoutElement.h"
#include "engine/LayoutElement.h"
#include "engine/LayoutRebuilder.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/UISystem.h"
#include "engine/VerticalLayoutGroup.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

using Journal = std::vector<std::string>;

// A layout element that writes when it is measured and what the UI system said then.
class Probe : public Component, public ILayoutElement {
 public:
  // The journal is not owned and has to exist whenever the probe is measured or stepped.
  Probe(Journal* journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  float preferredWidth = 10;
  void CalculateLayoutInputHorizontal() override { Log("width"); }
  void CalculateLayoutInputVertical() override { Log("height"); }
  float PreferredWidth() const override { return preferredWidth; }

 protected:
  void LateUpdate() override { journal_->push_back(name_ + " late update"); }

 private:
  void Log(const char* axis) {
    // Read at the moment of the call, so each entry tells whether the flag was up just then.
    const bool rebuilding = GetWorld().Service<UISystem>().IsRebuildingLayouts();
    journal_->push_back(name_ + " " + axis + (rebuilding ? " (rebuilding)" : " (not rebuilding)"));
  }
  Journal* journal_;
  std::string name_;
};

// The initializers use the members above them, so the order of declaration matters. The leaf is
// made in the constructor's body, once the journal and the column exist.
struct Tree {
  World world;
  Journal journal;
  Node* rootNode = world.CreateNode("row");
  RectTransform* root = rootNode->AddComponent<RectTransform>();
  HorizontalLayoutGroup* row = rootNode->AddComponent<HorizontalLayoutGroup>();
  Node* columnNode = world.CreateNode("column", rootNode);
  RectTransform* column = columnNode->AddComponent<RectTransform>();
  VerticalLayoutGroup* col = columnNode->AddComponent<VerticalLayoutGroup>();
  Probe* leaf = nullptr;
  Tree() {
    Node* leafNode = world.CreateNode("leaf", columnNode);
    leafNode->AddComponent<RectTransform>();
    leaf = leafNode->AddComponent<Probe>(&journal, "leaf");
    world.Step(1.0 / 60);  // settles what building queued
    // The step also wrote the leaf's own entries, and tests compare the whole journal.
    journal.clear();
  }
};

TEST(LayoutRebuilder, RunsOncePerFrameAfterLateUpdateChildrenFirstWidthBeforeHeight) {
  Tree t;
  LayoutRebuilder::MarkLayoutForRebuild(*t.leaf->GetNode().GetComponent<RectTransform>());
  LayoutRebuilder::MarkLayoutForRebuild(*t.column);
  LayoutRebuilder::MarkLayoutForRebuild(*t.root);
  EXPECT_EQ(LayoutRebuilder::PendingCount(t.world), 1u) << "all three share the row as their root";
  EXPECT_TRUE(t.journal.empty()) << "nothing runs before the frame";
  t.world.Step(1.0 / 60);
  // One entry for each axis shows that the requests were merged; kept apart, they would have
  // measured the leaf again for each. Width comes first because a height can depend on it, as with
  // wrapped text.
  EXPECT_EQ(t.journal, (Journal{"leaf late update", "leaf width (rebuilding)", "leaf height (rebuilding)"}));
  EXPECT_FALSE(t.world.Service<UISystem>().IsRebuildingLayouts());
  t.journal.clear();
  t.world.Step(1.0 / 60);
  EXPECT_EQ(t.journal, (Journal{"leaf late update"})) << "the pass's own changes do not queue it again";
}

TEST(LayoutRebuilder, ChangesInsideTheTreeReachTheOuterGroup) {
  Tree t;
  // With force expand off, the column's width is what its content asks for and not a share of the
  // row's 500.
  t.row->SetChildForceExpandWidth(false);
  t.col->SetChildForceExpandWidth(false);
  t.root->SetSizeDelta({500, 50});
  t.world.Step(1.0 / 60);
  EXPECT_FLOAT_EQ(t.column->Rect().width, 10);
  // This is a plain field and queues nothing by itself. The change on the next line requests the
  // rebuild that then reads the 70.
  t.leaf->preferredWidth = 70;
  t.leaf->GetNode().AddComponent<LayoutElement>()->SetMinHeight(5);  // any layout change of the leaf
  t.world.Step(1.0 / 60);
  // The new LayoutElement sets no width, so the probe's 70 still counts beside it.
  EXPECT_FLOAT_EQ(t.column->Rect().width, 70) << "the column measured its child before the row measured it";
  t.leaf->GetNode().SetActive(false);
  t.world.Step(1.0 / 60);
  EXPECT_FLOAT_EQ(t.column->Rect().width, 0) << "deactivating a child re-lays the groups out";
  t.leaf->GetNode().SetActive(true);
  t.world.Step(1.0 / 60);
  EXPECT_FLOAT_EQ(t.column->Rect().width, 70);
  t.world.Destroy(&t.leaf->GetNode());
  // After this t.leaf points to a destroyed component, so just the column may be read.
  t.world.StepFrames(2);  // destroyed at the end of one frame, laid out in the next
  EXPECT_FLOAT_EQ(t.column->Rect().width, 0) << "so does destroying one";
}

TEST(LayoutRebuilder, ForceRebuildRunsAtOnceUnderTheRebuildingFlag) {
  Tree t;
  LayoutRebuilder::ForceRebuildLayoutImmediate(*t.column);
  // No "late update" entry appears, because no frame ran.
  EXPECT_EQ(t.journal, (Journal{"leaf width (rebuilding)", "leaf height (rebuilding)"}));
  EXPECT_FALSE(t.world.Service<UISystem>().IsRebuildingLayouts());
}

TEST(LayoutRebuilder, NodesWithoutLayoutPartsAreNotQueuedAndDestroyedRootsAreSkipped) {
  World world;
  Node* plain = world.CreateNode("plain");
  auto* rt = plain->AddComponent<RectTransform>();
  LayoutRebuilder::MarkLayoutForRebuild(*rt);
  EXPECT_EQ(LayoutRebuilder::PendingCount(world), 0u);

  Node* groupNode = world.CreateNode("group");
  auto* group = groupNode->AddComponent<RectTransform>();
  groupNode->AddComponent<VerticalLayoutGroup>();
  LayoutRebuilder::MarkLayoutForRebuild(*group);
  EXPECT_EQ(LayoutRebuilder::PendingCount(world), 1u);
  // The request is still queued when its group dies, so the next pass has to notice that the root
  // is gone.
  world.DestroyImmediate(groupNode);
  world.Step(1.0 / 60);  // must not touch the dead root
  EXPECT_EQ(LayoutRebuilder::PendingCount(world), 0u);
}

TEST(LayoutRebuilder, ATextChangeResizesItsGroupInTheSameFrame) {
  World world;
  Node* rowNode = world.CreateNode("row");
  auto* row = rowNode->AddComponent<RectTransform>();
  row->SetSizeDelta({1000, 40});
  auto* group = rowNode->AddComponent<HorizontalLayoutGroup>();
  group->SetChildForceExpandWidth(false);
  Node* labelNode = world.CreateNode("label", rowNode);
  auto* text = labelNode->AddComponent<Text>();
  text->SetFontSize(20);
  // Works off the requests from building, so the next step shows the effect of the text change
  // alone.
  world.Step(1.0 / 60);
  text->SetText("four");
  world.Step(1.0 / 60);
  // Four characters at size 20 take 10 each.
  EXPECT_FLOAT_EQ(labelNode->GetComponent<RectTransform>()->Rect().width, 40);
}

}  // namespace
}  // namespace Mirvel::Engine
