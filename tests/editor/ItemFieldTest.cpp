// The editors' value field: what shows for an assigned or an empty value,
// which fills raise its assign callback, the input's end of edit, and its
// buttons resting while the list under it scrolls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/DeridiriItemField.h"
#include "engine/Button.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "EditorTestRig.h"

namespace Mirvel::Editor::Testing {
namespace {

// The tests drive a DeridiriItemField through its methods, its input and its two buttons, and
// compare what it shows and which callbacks it raises. FieldRig puts the field under a page with
// an organizer and gives it two branches: one for an assigned value with input, label and clear
// button, and one for an empty value with the add button. Each callback appends a line to calls,
// so a single comparison checks both the calls and their order.
struct FieldRig {
  Engine::World world;
  Engine::World::Scope scope{world};
  InMemoryOrganizer* list = nullptr;
  DeridiriItemField* field = nullptr;
  Engine::Node *assigned = nullptr, *unassigned = nullptr;
  Engine::InputField* input = nullptr;
  Engine::Text* label = nullptr;
  Engine::Button *add = nullptr, *clear = nullptr;
  std::vector<std::string> calls;

  FieldRig() {
    Engine::Node* page = world.CreateNode("Page");
    list = page->AddComponent<InMemoryOrganizer>();
    Engine::Node* node = world.CreateNode("Field", page);
    node->SetActive(false);
    field = node->AddComponent<DeridiriItemField>();
    assigned = world.CreateNode("Assigned", node);
    unassigned = world.CreateNode("Unassigned", node);
    input = world.CreateNode("Input", assigned)->AddComponent<Engine::InputField>();
    label = world.CreateNode("Label", assigned)->AddComponent<Engine::Text>();
    clear = world.CreateNode("Clear", assigned)->AddComponent<Engine::Button>();
    add = world.CreateNode("Add", unassigned)->AddComponent<Engine::Button>();
    field->Assigned = assigned->Weak();
    field->Unassigned = unassigned->Weak();
    field->valueInputField = input->Weak<Engine::InputField>();
    field->valueLabel = label->Weak<Engine::Text>();
    field->assignButton = add->Weak<Engine::Button>();
    field->clearButton = clear->Weak<Engine::Button>();
    field->onAssign = [this](const std::string& text) { calls.push_back("assign " + text); };
    // The brackets make an empty text visible, as in "select []".
    field->onSelect = [this](const std::string& text) { calls.push_back("select [" + text + "]"); };
    field->onClear = [this] { calls.push_back("clear"); };
    // Activated last, so that whatever the field does on activation finds its parts and callbacks
    // in place.
    node->SetActive(true);
  }
};

TEST(ItemField, AValueShowsInTheLabelOrTheInputAndOnlyAnAskedFillAssigns) {
  struct Case {
    bool readOnly, invoke;
    bool inputShown, labelShown;
    std::vector<std::string> calls;
  };
  for (const Case& c : {Case{true, false, false, true, {}}, Case{false, false, true, false, {}},
                        Case{false, true, true, false, {"assign 2024/05/31"}}}) {
    // A new rig for each case, so calls starts empty.
    FieldRig rig;
    // Starting from the empty state makes the switch to the assigned branch visible. The cases
    // that expect no calls also show that Clear() itself does not raise onClear.
    rig.field->Clear();
    EXPECT_TRUE(rig.unassigned->ActiveSelf());
    EXPECT_FALSE(rig.assigned->ActiveSelf());
    rig.field->SetValue("2024/05/31", c.invoke, c.readOnly);
    EXPECT_TRUE(rig.field->IsAssigned());
    EXPECT_TRUE(rig.assigned->ActiveSelf());
    EXPECT_FALSE(rig.unassigned->ActiveSelf());
    EXPECT_EQ(rig.input->GetNode().ActiveSelf(), c.inputShown) << c.readOnly;
    EXPECT_EQ(rig.label->GetNode().ActiveSelf(), c.labelShown) << c.readOnly;
    EXPECT_EQ(c.readOnly ? rig.label->GetText() : rig.input->GetText(), "2024/05/31");
    EXPECT_EQ(rig.calls, c.calls) << c.readOnly << c.invoke;
  }
}

TEST(ItemField, TheInputsEndOfEditAssignsAndTheButtonsRestWhileTheListScrolls) {
  FieldRig rig;
  EXPECT_EQ(rig.field->parentOrganizer.Get(), rig.list) << "found among the parents";
  // Filled with the callback off, so the first recorded call has to come from the end of the edit.
  rig.field->SetValue("", false, false);
  rig.input->ActivateInputField();
  rig.input->Type("Old harbour");
  rig.input->DeactivateInputField();
  // While this is set, both presses leave no trace in calls. The direct Clear() between them still
  // works and brings up the branch with the add button.
  rig.list->isScrolling = true;
  rig.clear->Press();
  rig.field->Clear();
  rig.add->Press();
  rig.list->isScrolling = false;
  rig.add->Press();
  // Brings the assigned branch back without a call, so that the clear button can be pressed.
  rig.field->SetValue("x", false, false);
  rig.clear->Press();
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"assign Old harbour", "select []", "clear"}));
}

TEST(ItemField, AnAnswerThatReplacesTheFieldsCallbacksRunsToItsEnd) {
  FieldRig rig;
  int replaced = 0;
  // As an editor's refill does from inside the field's own callback.
  rig.field->onAssign = [&rig, &replaced](const std::string& text) {
    // This replaces the callback that is still running, and the next line still reads its captured
    // rig. The field must therefore keep the running callback alive until it returns.
    rig.field->onAssign = [&replaced](const std::string&) { ++replaced; };
    rig.calls.push_back("first " + text);
  };
  // "a" reaches the first callback, which swaps itself out, and "b" reaches the second: one line
  // in calls and replaced at 1.
  rig.field->UpdateValue("a");
  rig.field->UpdateValue("b");
  EXPECT_EQ(rig.calls, std::vector<std::string>{"first a"});
  EXPECT_EQ(replaced, 1);
}

}  // namespace
}  // namespace Mirvel::Editor::Testing
