/*
 * Drives one modal window from a PromptRequest to its answer. The show forms pack their arguments
 * into a request, and ShowRequest fills the window's parts and hands each button a copy of its
 * entry; a click reads the field values, runs the callbacks and closes through ResetPrompt.
 * Closing has two steps: the parts are hidden at once, while currentlyActive stays true until a
 * scheduled call ends the close. The queue, the scheduled call, the language subscription and
 * showGeneration_ are shared by these paths, so the order in which they are touched matters. Parts
 * are held weakly and looked up again on use, and a part that is gone is skipped.
 */
#include "ui/Prompt.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Dropdown.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"
#include "frame/ITermTranslator.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/DatePicker.h"
#include "ui/HelpScreenSwipeController.h"
#include "ui/IconRepository.h"
#include "ui/PromptWindowReferenceHandler.h"

namespace Mirvel::UI {

using General::PromptButton;

namespace {

// Calling an empty std::function throws, so an unset query is tested first and counts as false.
bool Ask(const std::function<bool()>& query) { return query && query(); }

std::optional<int> Ask(const std::function<std::optional<int>()>& query) {
  return query ? query() : std::nullopt;
}

void SetActive(Engine::Node* node, bool active) {
  if (node) node->SetActive(active);
}

// A Node is switched directly, a component through the node it sits on. The if constexpr keeps the
// branch that does not fit T from being instantiated.
template <class T>
void SetActive(const Engine::WeakPtr<T>& part, bool active) {
  if (T* p = part.Get()) {
    if constexpr (std::is_same_v<T, Engine::Node>)
      p->SetActive(active);
    else
      p->GetNode().SetActive(active);
  }
}

// Asks for the state in the hierarchy: a node that is active itself but lies under a hidden parent
// does not count as shown.
bool Shown(const Engine::Node* node) { return node && node->ActiveInHierarchy(); }

// Also called on slots that are still inactive: SetUpButton fills a slot before it switches it on.
Engine::Button* SlotButton(Engine::Node& slot) { return slot.GetComponentInChildren<Engine::Button>(true); }
Engine::Text* SlotLabel(Engine::Node& slot) { return slot.GetComponentInChildren<Engine::Text>(true); }

// Adds a LayoutElement only when the field has none, so repeated shows adjust the same one.
void SetMinHeight(Engine::InputField& field, float height) {
  Engine::Node& node = field.GetNode();
  auto* layout = node.GetComponent<Engine::LayoutElement>();
  if (!layout) layout = node.AddComponent<Engine::LayoutElement>();
  layout->SetMinHeight(height);
}

}  // namespace

Prompt::Prompt() {
  // Showing and hiding are the window's parts; the view only follows them.
  animationMethod = ViewAnimationMethod::Instant;
  disableViewNameLogging = true;
}

// ---- start-up and lifetime ----

void Prompt::Awake() {
  Engine::Node& node = GetNode();
  PromptWindowReferenceHandler* handler = node.GetComponentInChildren<PromptWindowReferenceHandler>(true);
  if (!handler) handler = PromptWindowReferenceHandler::Build(GetWorld(), node);
  // Has to be set before HidePromptUI below, which reaches every part through ReferenceHandler()
  // and would otherwise skip them all.
  _referenceHandler = handler->Weak<PromptWindowReferenceHandler>();
  // When the handler sits on the window's own node there is no separate content object, and _view
  // is left as it was.
  if (&handler->GetNode() != &node) _view = handler->GetNode().Weak();
  AbstractViewController::Awake();
  HidePromptUI();
  if (!popUpCanvas)
    if (auto* canvas = node.GetComponentInParent<Engine::Canvas>(true)) popUpCanvas = canvas->Weak<Engine::Canvas>();
  // Taken before a show can move the canvas. ResetPrompt and ApplySortOrder both go back to this
  // value.
  if (Engine::Canvas* canvas = popUpCanvas.Get()) _originalSortOrder = canvas->SortOrder();
  FollowARSwitch();
}

// A second attempt, for an AR switch that was not yet registered when the window woke. If Awake
// already found it, followsAR_ makes this call do nothing.
void Prompt::Start() { FollowARSwitch(); }

void Prompt::OnDestroy() {
  languageToken_.Remove();
  // A deactivation still pending would otherwise come due for a window that is being destroyed.
  GetWorld().GetScheduler().Abort(SetCurrentlyActiveFalseRun);
  // Waiting requests hold callers' callbacks; they go with the window.
  promptQueue.clear();
  AbstractViewController::OnDestroy();
}

void Prompt::FollowARSwitch() {
  if (followsAR_) return;
  General::IARSwitch* ar = General::IARSwitch::Registered();
  if (!ar) return;
  Listen(ar->OnARChanged(), [this](bool) {
    if (currentlyActive) DropAndReset();
  });
  // Set only once a switch was found, so a failed attempt can be repeated and a successful one
  // never listens twice.
  followsAR_ = true;
}

void Prompt::OnApplicationFocus(bool hasFocus) {
  if (!hasFocus && currentlyActive && closePromptOnFocusLost) DropAndReset();
}

void Prompt::DropAndReset() {
  // The queue must be emptied first: ResetPrompt ends by showing the next waiting request.
  promptQueue.clear();
  ResetPrompt();
}

PromptWindowReferenceHandler* Prompt::ReferenceHandler() const { return _referenceHandler.Get(); }

// ---- show forms ----

void Prompt::Show(const std::string& promptTitle, const std::string& promptMessage,
                  std::function<void()> onClickCallback, General::Icon promptIcon, bool closeOnLostFocus) {
  PromptRequest request = PromptRequest::Of(promptTitle, promptMessage, promptIcon, closeOnLostFocus);
  request.onClickCallback = std::move(onClickCallback);
  ShowRequest(request);
}

void Prompt::Show(const std::string& promptTitle, const std::string& promptMessage,
                  std::function<void()> onClickCallback, General::Icon promptIcon,
                  std::shared_ptr<Engine::Texture2D> promptImage) {
  PromptRequest request = PromptRequest::Of(promptTitle, promptMessage, promptIcon);
  request.onClickCallback = std::move(onClickCallback);
  request.picture = std::move(promptImage);
  ShowRequest(request);
}

void Prompt::Show(const std::string& promptTitle, const std::string& promptMessage, PromptButton promptButton,
                  General::Icon promptIcon, bool closeOnLostFocus) {
  PromptRequest request = PromptRequest::Of(promptTitle, promptMessage, promptIcon, closeOnLostFocus);
  request.button = std::move(promptButton);
  ShowRequest(request);
}

void Prompt::Show(const std::string& promptTitle, const std::string& promptMessage,
                  std::vector<PromptButton> promptButtons, General::Icon promptIcon, bool closeOnLostFocus) {
  PromptRequest request = PromptRequest::Of(promptTitle, promptMessage, promptIcon, closeOnLostFocus);
  // An empty vector still leaves request.buttons set. ShowRequest then falls back to slot 0 with
  // kDefaultButtonTerm, and as onClickCallback is empty here, that button only closes.
  request.buttons = std::move(promptButtons);
  ShowRequest(request);
}

// currentlyActive stays true during the closing delay, so a request that comes 0.1 s after a close
// is queued, and OnDeactivationDue shows it when the 0.25 s are over. Testing the queue as well
// keeps a new request from overtaking those already waiting.
bool Prompt::ShowOrQueue(std::function<void()> perform) {
  if (!promptQueue.empty() || currentlyActive) {
    promptQueue.push_back(std::move(perform));
    return false;
  }
  perform();
  return true;
}

// ---- the full show ----

void Prompt::ShowRequest(const PromptRequest& request) {
  auto self = Weak<Prompt>();
  // Raised before any button is set up, so the actions subscribed below carry this show's number.
  ++showGeneration_;
  // 1. One language subscription, for the request on screen.
  languageToken_.Remove();
  // The request is captured by value, because the caller's object need not outlive this call while
  // the subscription lasts as long as the request is on screen. The window is captured weakly, as
  // it may go first.
  languageToken_ = Platform::Localization::LocalizationManager::Of(GetWorld())
                       .OnLocalize.Subscribe([self, request] {
                         Prompt* prompt = self.Get();
                         if (!prompt || !prompt->currentlyActive) return;
                         prompt->languageToken_.Remove();
                         prompt->ShowRequestAgain(request);
                       });
  // 2-4.
  ApplySortOrder();
  PlaySoundIfAllowed();
  // A show that comes within the closing delay would otherwise have currentlyActive turned off,
  // and OnPromptClosed raised, while its request is on screen.
  GetWorld().GetScheduler().Abort(SetCurrentlyActiveFalseRun);
  currentlyActive = true;

  PromptWindowReferenceHandler* h = ReferenceHandler();
  if (h) {
    // 5-6.
    SetActive(h->singleScreenContainer, true);
    // HidePromptUI leaves this container alone, so a request without a picture has to switch it
    // off here, or the picture of an earlier request would stay.
    if (Engine::Node* container = h->imageContainer.Get()) {
      if (request.picture) {
        if (auto* image = container->GetComponentInChildren<Engine::Image>(true)) image->SetSprite(request.picture);
        container->SetActive(true);
      } else {
        container->SetActive(false);
      }
    }
  }
  // 7.
  closePromptOnFocusLost = request.closeOnLostFocus;
  if (h) {
    // 8. Title and message.
    auto setOrHide = [](Engine::Text* text, const std::string& term) {
      // An empty term hides the node but leaves the old text in it, so ShownTitle and ShownMessage
      // must test visibility before they read the text.
      if (!text) return;
      text->GetNode().SetActive(!term.empty());
      if (!term.empty()) TrySetLocalizedTerm(text, term);
    };
    setOrHide(h->titleText.Get(), request.title);
    setOrHide(h->messageText.Get(), request.message);
    // 9. Icon.
    if (request.icon != General::Icon::None)
      if (Engine::Node* icon = h->iconObject.Get()) {
        if (auto* image = icon->GetComponent<Engine::Image>())
          image->SetSprite(h->iconRepository ? h->iconRepository->GetIcon(request.icon) : nullptr);
        icon->SetActive(true);
      }
    // 10.
    SetActive(h->blockingMask, true);
    h->GetNode().SetActive(true);
    SetActive(h->buttonParent, true);
    // Slots go off before the ones in use come on. Without this, a one-button request shown over a
    // three-button one would keep two old buttons.
    for (const auto& slot : h->buttons) SetActive(slot, false);
  }
  AbstractViewController::Show(true, {});
  // The window may be gone after the base show, so self is tested before any member is used again.
  if (!self || !h) return;

  // 11-13. Buttons. An empty array counts as none, so the window can always
  // be closed by a click.
  if (request.buttons && !request.buttons->empty()) {
    // Entries beyond the window's slots are dropped: five entries for three slots set up the first
    // three.
    const std::size_t count = std::min(request.buttons->size(), h->buttons.size());
    for (std::size_t i = 0; i < count; ++i) SetUpButton(i, (*request.buttons)[i]);
    return;
  }
  if (request.button)
    SetUpButton(0, PromptButton(request.button->buttonText, request.button->onClickCallback));
  else
    SetUpButton(0, PromptButton(kDefaultButtonTerm, request.onClickCallback));
  // 14. Bullet points.
  const std::size_t rows = std::min(request.bulletPoints.size(), h->bulletPoints.size());
  // Text i belongs to row i, and an empty text leaves its row hidden instead of moving later ones
  // up: with texts "a", "" and "c", rows 0 and 2 are shown.
  for (std::size_t i = 0; i < rows; ++i) {
    const std::string& text = request.bulletPoints[i];
    if (text.empty()) continue;
    TrySetLocalizedTerm(h->bulletPoints[i]._text.Get(), text);
    SetActive(h->bulletPoints[i]._rowObject, true);
  }
}

// The texts in the new language; what the visitor typed stays (the show
// would put the button's start text back). The dropdown keeps its choice
// through the show by itself.
void Prompt::ShowRequestAgain(const PromptRequest& request) {
  PromptWindowReferenceHandler* h = ReferenceHandler();
  Engine::InputField* input = h ? h->inputField.Get() : nullptr;
  // Has to be read before ShowRequest, because SetUpButton writes existingText into the field. A
  // field that is not active holds nothing worth keeping, so typed stays empty.
  const std::optional<std::string> typed =
      input && input->GetNode().ActiveSelf() ? std::optional<std::string>(input->GetText()) : std::nullopt;
  auto self = Weak<Prompt>();
  ShowRequest(request);
  if (!self) return;
  if (typed && input && input->GetNode().ActiveSelf()) input->SetTextWithoutNotify(*typed);
}

// Fills one slot, brings up the fields its entry asks for, subscribes the click and only then
// shows the slot. An index past the slots, or a slot whose node is gone, is ignored.
void Prompt::SetUpButton(std::size_t index, const PromptButton& entry) {
  PromptWindowReferenceHandler* h = ReferenceHandler();
  if (!h || index >= h->buttons.size()) return;
  Engine::Node* slot = h->buttons[index].Get();
  if (!slot) return;
  TrySetLocalizedTerm(SlotLabel(*slot), entry.buttonText);
  Engine::InputField* input = h->inputField.Get();
  // All slots share the one input field, so when two entries use it, the text and height of the
  // later one win.
  if (entry.inputFieldCallback && input) {
    SetMinHeight(*input, entry.height);
    input->SetText(entry.existingText);
    input->GetNode().SetActive(true);
  }
  if (entry.dateCallback) SetActive(h->datePickerField, true);
  if (entry.dropdownCallback)
    if (Engine::Dropdown* dropdown = h->dropdownField.Get()) {
      dropdown->SetOptions(entry.optionData);
      // The dropdown's parent is the switch for the whole row; HidePromptUI turns off that same
      // parent.
      SetActive(dropdown->GetNode().Parent(), true);
    }
  if (entry.intCallback && input) {
    // Stays on the shared field until HidePromptUI sets it back to Standard; otherwise the next
    // text prompt would still be a number field.
    input->SetContentType(Engine::InputContentType::IntegerNumber);
    SetMinHeight(*input, entry.height);
    input->GetNode().SetActive(true);
  }
  if (Engine::Button* button = SlotButton(*slot)) {
    // A later show of the same request replaces the actions, never adds to them.
    button->OnClick().Clear();
    auto self = Weak<Prompt>();
    const std::uint64_t generation = showGeneration_;
    // Entry and generation are copied into the action, since the request may be gone by the time
    // of the click. The generation stays that of this show, which lets Click notice a later one.
    static_cast<void>(button->OnClick().Subscribe([self, entry, generation] {
      if (Prompt* prompt = self.Get()) prompt->Click(entry, generation);
    }));
  }
  slot->SetActive(true);
}

// Works in three steps: read and check the field values, run the callbacks in a fixed order
// (click, text, date, dropdown, number), then close unless another show has taken over.
void Prompt::Click(const PromptButton& entry, std::uint64_t generation) {
  PromptWindowReferenceHandler* h = ReferenceHandler();
  Engine::InputField* input = h ? h->inputField.Get() : nullptr;
  // Every value is read, and checked, before any callback runs.
  std::optional<int> number;
  if (entry.intCallback) {
    number = DatePicker::WholeNumberIn(input);
    // Leaving here, before languageToken_ is removed, keeps the open prompt following language
    // changes.
    if (!number) return;
  }
  std::optional<std::chrono::year_month_day> date;
  if (entry.dateCallback) {
    const DatePicker* picker = h ? h->datePickerField.Get() : nullptr;
    date = picker ? picker->Date() : std::nullopt;
    if (!date) return;
  }
  // Text and choice are taken now because a callback that closes the prompt runs HidePromptUI,
  // which empties the field. Without a field the text is empty, without a dropdown the index is 0.
  const std::string text = input ? input->GetText() : std::string();
  const Engine::Dropdown* dropdown = h ? h->dropdownField.Get() : nullptr;
  const int chosen = dropdown ? dropdown->Value() : 0;

  // Any callback may destroy the window, so self is tested after each one before the next step.
  auto self = Weak<Prompt>();
  const PromptButton button = entry;  // the callbacks may show again and replace this slot's action
  // The request is answered: an answer that writes a term (a new title)
  // must not bring the request back in the new language.
  languageToken_.Remove();
  if (button.onClickCallback) button.onClickCallback();
  if (!self) return;
  if (button.inputFieldCallback) button.inputFieldCallback(text);
  if (!self) return;
  if (button.dateCallback) button.dateCallback(*date);
  if (!self) return;
  if (button.dropdownCallback) button.dropdownCallback(chosen);
  if (!self) return;
  if (button.intCallback) button.intCallback(*number);
  if (!self) return;
  // A callback that closed this request and brought up the next one has
  // done the closing already.
  if (generation != showGeneration_) return;
  // Reached while the generation is unchanged, say 7 at set-up and still 7. A callback that showed
  // directly has made it 8 and returned above. One that went through ShowOrQueue only queued its
  // request, as currentlyActive is still true, and this reset shows it.
  ResetPrompt();
}

// ---- closing ----

void Prompt::HidePromptUI() {
  if (PromptWindowReferenceHandler* h = ReferenceHandler()) {
    // Switches off every child of the button parent, not just the registered slots. The unsigned
    // index counts down before use: three children are visited as 2, 1, 0, and with none the body
    // does not run.
    if (Engine::Node* parent = h->buttonParent.Get())
      for (std::size_t i = parent->ChildCount(); i-- > 0;) parent->Child(i)->SetActive(false);
    if (Engine::InputField* input = h->inputField.Get()) {
      input->SetContentType(Engine::InputContentType::Standard);
      // A fresh request never starts with what was typed into an earlier one.
      input->SetTextWithoutNotify("");
      input->GetNode().SetActive(false);
    }
    SetActive(h->datePickerField, false);
    if (Engine::Dropdown* dropdown = h->dropdownField.Get()) SetActive(dropdown->GetNode().Parent(), false);
    SetActive(h->blockingMask, false);
    SetActive(h->iconObject, false);
    for (const auto& row : h->bulletPoints) SetActive(row._rowObject, false);
    h->GetNode().SetActive(false);
  }
  // Runs even without a handler, so the view is hidden when the window's parts are gone.
  AbstractViewController::Show(false, {});
}

void Prompt::ResetPrompt() {
  // ApplySortOrder may have moved the canvas below another screen; the move lasts only as long as
  // the request.
  if (Engine::Canvas* canvas = popUpCanvas.Get()) canvas->SetSortOrder(_originalSortOrder);
  if (PromptWindowReferenceHandler* h = ReferenceHandler())
    for (const auto& slot : h->buttons)
      if (Engine::Node* node = slot.Get())
        if (Engine::Button* button = SlotButton(*node)) button->OnClick().Clear();
  // A closed request does not come back on a language change.
  languageToken_.Remove();
  HidePromptUI();
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  // A reset during the closing delay replaces the pending call, so one deactivation is pending at
  // most and the delay starts anew.
  scheduler.Abort(SetCurrentlyActiveFalseRun);
  SetCurrentlyActiveFalseRun = scheduler.After(
      kDeactivationSeconds, [this] { OnDeactivationDue(); }, Anchor().Flag());
  // Must come after the scheduling above: the show of a waiting request aborts that call. In the
  // opposite order the deactivation would strike the new request 0.25 s later.
  PerformNextWaiting();
}

void Prompt::OnDeactivationDue() {
  SetCurrentlyActiveFalseRun = {};
  // A request that arrived while the window was closing shows now; it
  // would otherwise wait until some later show.
  if (!promptQueue.empty()) return PerformNextWaiting();
  // Cleared before the event is raised, so a listener that calls ShowOrQueue is shown at once
  // instead of queued. While waiting requests follow one another this point is not reached, and
  // OnPromptClosed comes after the last of them.
  currentlyActive = false;
  OnPromptClosed.Raise();
}

void Prompt::PerformNextWaiting() {
  if (promptQueue.empty()) return;
  // Taken out of the queue before it runs, since the call may itself add to or clear the queue,
  // which would destroy a function still running there.
  std::function<void()> next = std::move(promptQueue.front());
  promptQueue.pop_front();
  next();
}

// ---- paged show ----

void Prompt::ShowPages(const std::vector<HelpScreenPage>& pages) {
  // As in ShowRequest, a close still pending must not deactivate the window under the new pages.
  GetWorld().GetScheduler().Abort(SetCurrentlyActiveFalseRun);
  currentlyActive = true;
  PromptWindowReferenceHandler* h = ReferenceHandler();
  if (h) h->GetNode().SetActive(true);
  AbstractViewController::Show(true, {});
  if (!h) return;
  if (HelpScreenSwipeController* swipe = h->swipeController.Get()) swipe->SetPages(pages);
  SetActive(h->swipeScreenContainer, true);
}

// ---- sort order and sound ----

void Prompt::ApplySortOrder() {
  Engine::Canvas* canvas = popUpCanvas.Get();
  if (!canvas) return;
  using State = General::AppStatus::AppUIState;
  // Until the app status exists the state counts as init, which matches neither of the states
  // tested below.
  const State state =
      General::AppStatus::isInstantiated() ? General::AppStatus::Instance()->appUIState() : State::init;
  // On the map the prompt goes below, unless guide mode content or the login is visible; a visible
  // onboarding or fullscreen viewer puts it below in any state.
  const bool belowScreens = Ask(screens.onboardingVisible) || Ask(screens.fullscreenMediaVisible) ||
                            state == State::onboarding ||
                            (state == State::map && !Ask(screens.guideModeContentVisible) &&
                             !Ask(screens.loginVisible));
  const std::optional<int> onboarding = Ask(screens.onboardingSortOrder);
  const std::optional<int> media = Ask(screens.fullscreenMediaSortOrder);
  if (belowScreens && (onboarding || media)) {
    // The lower of the two known orders counts, or the only one known. With onboarding at 20 and
    // media at 30 the canvas gets 19 and lies under both.
    const int lowest = onboarding && media ? std::min(*onboarding, *media) : onboarding ? *onboarding : *media;
    canvas->SetSortOrder(lowest - 1);
  } else {
    // Without those screens in the scene there is nothing to lie below.
    canvas->SetSortOrder(_originalSortOrder);
  }
}

bool Prompt::SoundAllowed(const PromptScreens& screens) {
  const General::IARSwitch* ar = General::IARSwitch::Registered();
  // With no switch registered AR counts as off, so the fullscreen viewer then mutes the sound.
  const bool arOn = ar && ar->IsAREnabled();
  if (Ask(screens.onboardingVisible)) return false;
  if (Ask(screens.fullscreenMediaVisible) && !arOn) return false;
  return !Ask(screens.settingsVisible);
}

void Prompt::PlaySoundIfAllowed() {
  if (playPromptSound && SoundAllowed(screens)) playPromptSound();
}

// ---- texts ----

std::string Prompt::ShownPart(const std::string& text) {
  std::size_t codePoints = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A byte that does not continue a UTF-8 sequence starts a code point.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Cuts at the first byte of code point 501, so no sequence is split and a text of exactly 500
    // comes back whole. A two-byte letter such as C3 A9 counts once, because A9 & C0 is 80: 501 of
    // them are cut to 1000 bytes.
    if (codePoints == kMaxShownCharacters) return text.substr(0, i);
    ++codePoints;
  }
  return text;
}

void Prompt::TrySetLocalizedTerm(Engine::Text* target, const std::string& term) {
  if (!target) return;
  // The cut comes after the translation, so the limit applies to what is displayed and not to the
  // term.
  target->SetText(ShownPart(General::ITermTranslator::Translate(term)));
}

// ---- what is shown, and taps ----

std::vector<Engine::Node*> Prompt::ShownSlots() const {
  // Positions here count shown slots only: with slots 0 and 2 shown, position 1 is slot 2. Press
  // and ShownButtonLabels both build on this list, so their indexes agree.
  std::vector<Engine::Node*> shown;
  if (PromptWindowReferenceHandler* h = ReferenceHandler())
    for (const auto& slot : h->buttons)
      if (Engine::Node* node = slot.Get(); Shown(node)) shown.push_back(node);
  return shown;
}

std::string Prompt::ShownTitle() const {
  PromptWindowReferenceHandler* h = ReferenceHandler();
  const Engine::Text* text = h ? h->titleText.Get() : nullptr;
  return text && Shown(&text->GetNode()) ? text->GetText() : std::string();
}

std::string Prompt::ShownMessage() const {
  PromptWindowReferenceHandler* h = ReferenceHandler();
  const Engine::Text* text = h ? h->messageText.Get() : nullptr;
  return text && Shown(&text->GetNode()) ? text->GetText() : std::string();
}

std::vector<std::string> Prompt::ShownButtonLabels() const {
  std::vector<std::string> labels;
  for (Engine::Node* slot : ShownSlots()) {
    const Engine::Text* label = SlotLabel(*slot);
    // A slot without a label still adds an empty string, which keeps labels and slots in step for
    // PressButton.
    labels.push_back(label ? label->GetText() : std::string());
  }
  return labels;
}

std::vector<std::string> Prompt::ShownBulletPoints() const {
  std::vector<std::string> texts;
  if (PromptWindowReferenceHandler* h = ReferenceHandler())
    for (const auto& row : h->bulletPoints)
      if (const Engine::Text* text = row._text.Get(); text && Shown(row._rowObject.Get()))
        texts.push_back(text->GetText());
  return texts;
}

bool Prompt::Press(std::size_t index) {
  const std::vector<Engine::Node*> slots = ShownSlots();
  if (index >= slots.size()) return false;
  Engine::Button* button = SlotButton(*slots[index]);
  if (!button || !button->IsActiveAndEnabled() || !button->IsInteractable()) return false;
  button->Press();
  // True means the button was pressed, not that the prompt closed: Click may have refused the
  // value in a number or date field.
  return true;
}

bool Prompt::PressButton(const std::string& label) {
  const std::vector<std::string> labels = ShownButtonLabels();
  // Compares with the displayed text, so the caller passes the translated and shortened label, not
  // the term.
  const auto found = std::find(labels.begin(), labels.end(), label);
  return found != labels.end() && Press(static_cast<std::size_t>(found - labels.begin()));
}

}  // namespace Mirvel::UI
