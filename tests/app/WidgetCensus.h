// The census of the UI widgets the assembled app places: the hint bubbles
// Global holds, with the AR switch and cameras they need; the translucent
// blur's sources and panels; the fullscreen video's blurred backdrop; the
// floating log window; the navigation buttons; tap-to-speak; the
// manipulation panel's button group, the content screen's page menu and
// the help pages' scrolling texts.
#pragma once

#include "app/Global.h"
#include "content/AudioManager.h"
#include <algorithm>

#include "editor/DeridiriManager.h"
#include "editor/ObjectManipulation.h"
#include "engine/Graphic.h"
#include "engine/IEventSystemHandler.h"
#include "engine/RectTransform.h"
#include "engine/ScrollRect.h"
#include "ui/HelpScreenSwipePage.h"
#include "ui/MultiButton.h"
#include "engine/Slider.h"
#include "frame/ActiveProjectConfiguration.h"
#include "engine/World.h"
#include "content/FullscreenMediaController.h"
#include "location/PreviewPanelController.h"
#include "ui/Accessibility.h"
#include "ui/Blur.h"
#include "ui/PoiPanelLayoutController.h"
#include "ui/UIPushAway.h"
#include "ui/InputKeyboardHelper.h"
#include "ui/PromptWindowReferenceHandler.h"
#include "ui/ScrollWidgets.h"
#include "ui/ButtonWidgets.h"
#include "ui/INavButtonEnvironment.h"
#include "ui/BlurEnabler.h"
#include "ui/NavButton.h"
#include "ui/NudgeHelper.h"
#include "ui/PanelHandler.h"
#include "ui/PanelHandleBinding.h"
#include "ui/TranslucentImage.h"

namespace Mirvel::App::Census {

// Checks the wiring of the widgets in a world and hands each result to the collector `g`: Need
// takes a condition with an owner and a message, Link a handle with its owner and field name, and
// One looks up a widget by type and may give null. The sections do not depend on each other, so a
// failed check in one does not keep the next from running. Only a world without Global ends the
// census at once, before anything is reported. Where a section begins with a plain FindComponent
// in an `if`, a missing component skips that section silently.
template <class Gaps>
void WidgetCensus(Gaps& g, Engine::World& world) {
  General::Global* global = world.FindComponent<General::Global>(true);
  if (!global) return;
  // Passes the handle to Link first and looks inside the helper only if the handle resolves, so an
  // unset one is never dereferenced. The field name `n` then serves as the owner in the deeper
  // checks.
  const auto hint = [&g](const Engine::WeakPtr<UI::NudgeHelper>& handle, const std::string& n) {
    g.Link(handle, "Global", n);
    if (UI::NudgeHelper* h = handle.Get()) {
      g.Link(h->arSwitch, n, "arSwitch");
      g.Need(static_cast<bool>(h->mapCamera) && static_cast<bool>(h->arCamera), n, "cameras not set");
      g.Need(h->GetNode().Child(0) != nullptr, n, "no icon child");
    }
  };
  hint(global->firstStationNudgeHelper, "firstStationNudgeHelper");
  hint(global->nextSceneNudgeHelper, "nextSceneNudgeHelper");
  if (auto* audio = world.FindComponent<Content::AudioManager>(true)) g.Link(audio->nextSceneNudge, "AudioManager", "nextSceneNudge");

  g.Link(global->mapCameraTranslucentSource, "Global", "mapCameraTranslucentSource");
  const UI::BlurState& blur = UI::BlurState::Of(world);
  // One message covers all three members, so a report does not tell which of them is unset.
  g.Need(blur.mapCameraSource && blur.arCameraSource && blur.isAREnabled, "BlurState", "sources not registered");
  if (auto* preview = world.FindComponent<Location::PreviewPanelController>(true)) {
    Engine::RectTransform* backdrop = preview->blurBackground.Get();
    // The enabler must be on the backdrop's own node, while the glass is searched for through its
    // children. A null backdrop fails the first operand and is reported the same way.
    g.Need(backdrop && backdrop->GetNode().GetComponent<UI::BlurEnabler>() &&
               backdrop->GetNode().GetComponentInChildren<UI::TranslucentImage>(true),
           "PreviewPanelController", "blurBackground without its blur");
  }
  // The type of `g` is a template parameter, so the word `template` is needed for the compiler to
  // read One<...> as a template call.
  if (auto* backdrop = g.template One<UI::Blur>("Blur")) {
    auto* viewer = world.FindComponent<Content::FullscreenMediaController>(true);
    // Compares the two pointers, so a backdrop fed by a different video player is reported even
    // though its own field is set.
    g.Need(viewer && backdrop->video.Get() == viewer->videoComponent.Get(), "Blur", "not fed by the fullscreen video");
    g.Need(backdrop->_outputImageMaterial != nullptr, "Blur", "no output material");
  }
  g.Need(UI::INavButtonEnvironment::Registered(world) != nullptr, "NavButton", "no environment registered");
  // The minimum count is needed beside the loop below, which would report nothing if there were no
  // buttons at all.
  g.Need(world.FindComponents<UI::NavButton>(true).size() >= 4, "NavButton", "the screens' navigation buttons are missing");
  for (UI::NavButton* nav : world.FindComponents<UI::NavButton>(true))
    g.Need(nav->GetNode().GetComponent<UI::ButtonHitAreaExpander>() != nullptr, "NavButton",
           nav->GetNode().Name() + " has no bigger touch area");
  if (auto* expand = g.template One<UI::ExpandPanel>("ExpandPanel"))
    g.Need(static_cast<bool>(expand->knobAnimator), "ExpandPanel", "knobAnimator not set");
  if (auto* label = g.template One<UI::SetLabelText>("SetLabelText")) g.Link(label->textLabel, "SetLabelText", "textLabel");
  for (UI::PromptWindowReferenceHandler* prompt : world.FindComponents<UI::PromptWindowReferenceHandler>(true)) {
    Engine::InputField* input = prompt->inputField.Get();
    // The cast of a null pointer gives null, so a prompt without an input field is reported here
    // and again by the keyboard check.
    g.Need(dynamic_cast<UI::CustomTextInputField*>(input) != nullptr, "PromptWindowReferenceHandler",
           "input field does not focus on a tap only");
    auto* keyboard = input ? input->GetNode().GetComponent<UI::InputKeyboardHelper>() : nullptr;
    // The helper must sit on the input field's node and also point back to that same field; a
    // helper set to resize another field does not count.
    g.Need(keyboard && keyboard->resizeVerticalInputField.Get() == input, "PromptWindowReferenceHandler",
           "input field without its keyboard helper");
  }
  if (auto* sheet = world.FindComponent<UI::PoiPanelLayoutController>(true))
    g.Need(sheet->panel.Get() && sheet->panel.Get()->GetNode().GetComponent<UI::UIPushAway>(), "PoiPanelLayoutController",
           "its panel does not push away");
  g.template One<UI::UIPushAwayTarget>("UIPushAwayTarget");
  UI::IAccessibilityMode* speech = UI::IAccessibilityMode::Registered(world);
  g.Need(speech && speech->Voice(), "Accessibility", "no tap-to-speak mode or voice registered");
  // The mode and its voice are required in every project, but speaking elements only where the
  // project allows the mode. `speech` is tested again because a failed Need does not leave the
  // function.
  if (speech && speech->AllowsAccessibilityMode())
    g.Need(!world.FindComponents<UI::Accessibility>(true).empty(), "Accessibility", "no speaking element placed");
  // The capture view's back button can be hidden where the project allows it.
  if (auto settings = world.Service<General::ActiveProjectConfiguration>().Get(); settings && settings->allowHidingGlimoBackButton) {
    const auto hideable = world.FindComponents<UI::SquigglyUIShowHide>(true);
    // Both the node's name and a set canvas group must match. With no such component any_of gives
    // false, so a missing one is reported too.
    g.Need(std::any_of(hideable.begin(), hideable.end(),
                       [](UI::SquigglyUIShowHide* h) { return h->GetNode().Name() == "GlimoBackButton" && h->_canvasGroup; }),
           "SquigglyUIShowHide", "the capture view's back button cannot be hidden");
  }
  // The visitor's switch for it sits in the settings screen.
  {
    const auto switches = world.FindComponents<Engine::Slider>(true);
    // The switch is a Slider recognised by its node name alone, so renaming that node makes this
    // check fail.
    g.Need(std::any_of(switches.begin(), switches.end(),
                       [](Engine::Slider* s) { return s->GetNode().Name() == "AccessibilityModeSwitch"; }),
           "Accessibility", "no tap-to-speak switch in the settings screen");
  }
  // The manipulation panel's move and rotate buttons are one group; the
  // content screen's page menu has a tab per page and follows the finger.
  if (auto* manipulation = world.FindComponent<Editor::ObjectManipulation>(true)) {
    const auto groups = world.FindComponents<UI::MultiButtonGroup>(true);
    // Looks for the button in the groups' own lists. The null test on the member keeps an empty
    // slot in a group from matching a button handle that is itself unset.
    const auto inGroup = [&](const Engine::WeakPtr<UI::MultiButton>& b) {
      return std::any_of(groups.begin(), groups.end(), [&](UI::MultiButtonGroup* group) {
        return std::any_of(group->buttonGroup.begin(), group->buttonGroup.end(),
                           [&](const auto& m) { return m.Get() && m.Get() == b.Get(); });
      });
    };
    g.Need(inGroup(manipulation->moveModeButton) && inGroup(manipulation->rotateModeButton), "MultiButtonGroup",
           "the manipulation panel's move and rotate buttons are not one group");
  }
  if (auto* screen = world.FindComponent<Editor::DeridiriManager>(true)) {
    Engine::Node* view = screen->view.Get();
    // A missing view, strip or menu component each leaves `menu` null, so all three end in the
    // same report below.
    Engine::Node* strip = view ? view->Find("PageMenu") : nullptr;
    auto* menu = strip ? strip->GetComponent<UI::HorizontalScrollMenu>() : nullptr;
    // The counts must be equal: with 4 screens, a menu of 3 or of 5 pages is reported.
    g.Need(menu && menu->pages.size() == screen->screens.size(), "HorizontalScrollMenu",
           "the content screen has no page menu with a tab per page");
    // `strip` may be used here because a non-null `menu` was found on it.
    g.Need(menu && static_cast<bool>(strip->GetComponent<Engine::IPointerUpHandler>()), "HorizontalScrollMenu",
           "the page menu takes no finger");
    // Without a menu the loop runs over an empty list, so its absence is not reported once more
    // for the tabs.
    for (const auto& page : menu ? menu->pages : std::vector<UI::HorizontalScrollMenu::Page>{})
      g.Need(page.selectionTransform.Get() && page.selectionTransform.Get()->GetComponent<Engine::Graphic>(),
             "HorizontalScrollMenu", "a page menu tab a finger cannot touch");
  }
  // The help pages' texts scroll up and down and hand sideways drags to the pager.
  for (UI::HelpScreenSwipePage* page : world.FindComponents<UI::HelpScreenSwipePage>(true)) {
    Engine::Node* list = page->GetNode().Find("TextList");
    auto* pass = list ? list->GetComponent<UI::PassScrollEventToParentScrollRect>() : nullptr;
    g.Need(pass != nullptr, "PassScrollEventToParentScrollRect", page->GetNode().Name() + "'s texts keep sideways drags");
    // The checks below read `pass` and `list`; going past this point proves both are set, since
    // `pass` was found on `list`.
    if (!pass) continue;
    g.Link(pass->otherPageSwiper, "PassScrollEventToParentScrollRect", "otherPageSwiper");
    const auto* own = list->GetComponent<Engine::ScrollRect>();
    // The scroll view must be on the same node and scroll vertically only; one that also scrolls
    // horizontally fails.
    g.Need(own && own->vertical && !own->horizontal, "PassScrollEventToParentScrollRect",
           "not beside a vertical scroll view");
  }
  // The log window and the in-AR editor's manipulation panel float; the log window is frosted.
  const auto panels = world.FindComponents<UI::PanelHandler>(true);
  // Reported separately because the loop below says nothing when there are no panels.
  g.Need(!panels.empty(), "PanelHandler", "not in the main scene");
  for (UI::PanelHandler* panel : panels) {
    // Only the log window needs a blur enabler, while the canvas link is checked for every panel.
    if (panel->GetNode().Name() == "LogWindow") g.Link(panel->blurEnabler, "PanelHandler", "blurEnabler");
    g.Link(panel->canvasTransform, "PanelHandler", "canvasTransform");
  }
  // The log window takes the finger on its header (drag, double tap) and corner (resize).
  {
    const auto bindings = world.FindComponents<UI::PanelHandleBinding>(true);
    const auto has = [&](UI::PanelHandleBinding::Role role) {
      return std::any_of(bindings.begin(), bindings.end(), [role](UI::PanelHandleBinding* b) {
        // A binding is traced to its panel through its parents, so a header or corner that belongs
        // to another panel does not count for the log window.
        const UI::PanelHandler* panel = b->GetNode().GetComponentInParent<UI::PanelHandler>(true);
        return b->role == role && panel && panel->GetNode().Name() == "LogWindow";
      });
    };
    g.Need(has(UI::PanelHandleBinding::Role::Header), "PanelHandler", "the log window's header takes no drag");
    g.Need(has(UI::PanelHandleBinding::Role::ResizeCorner), "PanelHandler", "the log window's corner takes no resize");
  }
}

}  // namespace Mirvel::App::Census
