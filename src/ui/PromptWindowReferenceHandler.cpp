/*
 * Builds the default window layout in code, for a window node that brings no handler of its own.
 * Build creates a mask and a content node under the window, puts the handler on the content and
 * records each part in it as a weak pointer; the nodes themselves belong to the tree. Prompt later
 * finds, fills and switches the parts through those pointers, so the nesting chosen here has to
 * match what Prompt looks up and turns on or off.
 */
#include "ui/PromptWindowReferenceHandler.h"

#include <string>

#include "engine/Button.h"
#include "engine/Dropdown.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "ui/InputKeyboardHelper.h"
#include "ui/ScrollWidgets.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/VerticalLayoutGroup.h"
#include "engine/World.h"
#include "ui/ApplyColorTheming.h"
#include "ui/ColorName.h"
#include "ui/DatePicker.h"
#include "ui/IconRepository.h"

namespace Mirvel::UI {

namespace {

Engine::Node* RectNode(Engine::World& world, const std::string& name, Engine::Node* parent) {
  Engine::Node* node = world.CreateNode(name, parent);
  node->AddComponent<Engine::RectTransform>();
  return node;
}

Engine::Text* TextNode(Engine::World& world, const std::string& name, Engine::Node* parent) {
  return RectNode(world, name, parent)->AddComponent<Engine::Text>();
}

constexpr float kDropdownRowHeight = 80.0f;

// Anchors in opposite corners with no size difference make the node as large as its parent: in a
// 300 by 80 parent it is 300 by 80. A node without a RectTransform is left as it is.
void Stretch(Engine::Node& node) {
  if (auto* rect = node.GetComponent<Engine::RectTransform>()) {
    rect->SetAnchorMin({0.0f, 0.0f});
    rect->SetAnchorMax({1.0f, 1.0f});
    rect->SetSizeDelta({0.0f, 0.0f});
  }
}

}  // namespace

PromptWindowReferenceHandler* PromptWindowReferenceHandler::Build(Engine::World& world, Engine::Node& window,
                                                                   int buttonSlots, int bulletRows) {
  // Lies beside the content, not in it, so hiding the content does not hide the mask; Prompt
  // switches it separately.
  Engine::Node* mask = RectNode(world, "BlockingMask", &window);
  Stretch(*mask);
  mask->AddComponent<Engine::Image>()->SetColor({0.0f, 0.0f, 0.0f, 0.5f});

  Engine::Node* content = RectNode(world, "Content", &window);
  // The handler sits on the content node and not on the window, which is how Prompt::Awake comes
  // to take the content as its _view.
  auto* handler = content->AddComponent<PromptWindowReferenceHandler>();
  handler->blockingMask = mask->Weak();
  handler->ContentRectTransform = content->GetComponent<Engine::RectTransform>()->Weak<Engine::RectTransform>();
  content->AddComponent<Engine::Image>();
  auto* theming = content->AddComponent<ApplyColorTheming>();
  theming->colorName = std::string(ToText(ColorName::PopupBackgroundColor));
  content->AddComponent<Engine::VerticalLayoutGroup>();
  handler->iconRepository = IconRepository::Default();

  Engine::Node* single = RectNode(world, "SingleScreenContainer", content);
  single->AddComponent<Engine::VerticalLayoutGroup>();
  handler->singleScreenContainer = single->Weak();
  handler->swipeScreenContainer = RectNode(world, "SwipeScreenContainer", content)->Weak();

  Engine::Node* icon = RectNode(world, "Icon", single);
  icon->AddComponent<Engine::Image>();
  handler->iconObject = icon->Weak();
  // ShowRequest switches this container and looks for the Image among its children, whereas it
  // expects the icon's Image on the icon node itself.
  Engine::Node* pictureContainer = RectNode(world, "ImageContainer", single);
  RectNode(world, "Image", pictureContainer)->AddComponent<Engine::Image>();
  handler->imageContainer = pictureContainer->Weak();
  handler->titleText = TextNode(world, "Title", single)->Weak<Engine::Text>();
  handler->messageText = TextNode(world, "Message", single)->Weak<Engine::Text>();
  // Creation order is the row index that ShowRequest matches with the request's bullet points.
  // With bulletRows 0 the list stays empty and no bullet text is shown.
  for (int i = 0; i < bulletRows; ++i) {
    Engine::Node* row = RectNode(world, "BulletPoint " + std::to_string(i), single);
    handler->bulletPoints.push_back({row->Weak(), TextNode(world, "Text", row)->Weak<Engine::Text>()});
  }

  Engine::Node* inputNode = RectNode(world, "InputField", single);
  inputNode->AddComponent<Engine::LayoutElement>();
  // Focus on a tap only, and the typed line kept above the keyboard.
  auto* input = inputNode->AddComponent<CustomTextInputField>();
  input->textComponent = TextNode(world, "Text", inputNode)->Weak<Engine::Text>();
  handler->inputField = input->Weak<Engine::InputField>();
  auto* keyboard = inputNode->AddComponent<InputKeyboardHelper>();
  // Kept off until the field and _caret are assigned, so it is never enabled half set up.
  keyboard->SetEnabled(false);
  keyboard->resizeVerticalInputField = input->Weak<Engine::InputField>();
  if (Engine::Text* text = input->textComponent.Get())
    keyboard->_caret = Engine::MakeWeak(text->GetNode().GetComponent<Engine::RectTransform>());
  keyboard->SetEnabled(true);
  handler->datePickerField = DatePicker::Build(world, single)->Weak<DatePicker>();
  // Prompt hides the dropdown by switching off its parent. Placed directly in the single
  // container, the dropdown would take title, message and buttons with it.
  Engine::Node* dropdownParent = RectNode(world, "DropdownContainer", single);
  // A row of its own in the layout, so the list's caption lies under no button.
  auto* dropdownRow = dropdownParent->AddComponent<Engine::LayoutElement>();
  dropdownRow->SetMinHeight(kDropdownRowHeight);
  dropdownRow->SetPreferredHeight(kDropdownRowHeight);
  Engine::Node* dropdownNode = RectNode(world, "Dropdown", dropdownParent);
  Stretch(*dropdownNode);
  dropdownNode->AddComponent<Engine::Image>();  // where a finger opens its list
  auto* dropdown = dropdownNode->AddComponent<Engine::Dropdown>();
  dropdown->captionText = TextNode(world, "Label", dropdownNode)->Weak<Engine::Text>();
  handler->dropdownField = dropdown->Weak<Engine::Dropdown>();

  // Holds button slots only: HidePromptUI switches off all children, and a show turns back on just
  // those listed in handler->buttons.
  Engine::Node* buttonParent = RectNode(world, "Buttons", single);
  buttonParent->AddComponent<Engine::VerticalLayoutGroup>();
  handler->buttonParent = buttonParent->Weak();
  for (int i = 0; i < buttonSlots; ++i) {
    Engine::Node* slot = RectNode(world, "Button " + std::to_string(i), buttonParent);
    // Prompt looks up the Button and the label Text inside the slot, so each slot carries exactly
    // one of both.
    slot->AddComponent<Engine::Image>();
    slot->AddComponent<Engine::Button>();
    // The label stays inside its button: a larger one would take the touches meant for the row above.
    Stretch(TextNode(world, "Label", slot)->GetNode());
    handler->buttons.push_back(slot->Weak());
  }
  return handler;
}

}  // namespace Mirvel::UI
