// Prompt: the base of the app's modal message windows (the general popup,
// notifications, the help screen): a title, a message, an optional icon,
// picture and bullet points, and buttons, some of which bring up a text
// field, number field, date picker or dropdown whose value goes to the
// button's callback. One window per kind of prompt lives in the scene.
//
// Showing: every show form fills a PromptRequest and runs ShowRequest, the
// full show. Texts are terms or plain texts: a text field shows the term's
// translation, else the text itself, cut to kMaxShownCharacters code points.
// While a request shows, a language change shows it again (new texts, the
// button actions replaced, never added to; what the visitor typed or picked
// stays).
//
// Closing: a click runs the button's callbacks, then ResetPrompt: the UI is
// hidden and, kDeactivationSeconds later, currentlyActive goes false and
// OnPromptClosed is raised. A waiting request (see ShowOrQueue, used by the
// kinds that queue) is shown at once by the reset, or, when it arrived
// while the window was closing, when the close ends; a new show within the
// close cancels the deactivation. A number field that holds no whole number
// or a date picker that holds no real date makes its click do nothing, and
// the prompt stays open. AR switched on or off while active, or focus lost
// while active with closePromptOnFocusLost, drops the waiting requests and
// resets.
//
// The window is a view (AbstractViewController, Instant, no screen-view
// analytics): its own canvas group is visible while a request shows, and
// the content object is its `_view`. A window whose scene gives no
// PromptWindowReferenceHandler gets the built-in layout when it wakes.
//
// Owner: its node (the scene's popup canvas). The deactivation is a
// scheduler call owned by the window. Nothing blocks; callbacks run on the
// main thread inside the click. Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractViewController.h"
#include "ui/HelpScreenPage.h"
#include "ui/Icon.h"
#include "ui/PromptButton.h"

namespace Mirvel::Engine {
class Canvas;
class Text;
class Texture2D;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class PromptWindowReferenceHandler;

// Every argument of the full show. With `buttons` set, each entry takes a
// slot (bullet points are then not shown); else `button` takes slot 0; else
// slot 0 is kDefaultButtonTerm running onClickCallback.
struct PromptRequest {
  std::string title;
  std::string message;
  std::optional<General::PromptButton> button;
  std::optional<std::vector<General::PromptButton>> buttons;
  std::function<void()> onClickCallback;
  General::Icon icon = General::Icon::None;
  std::vector<std::string> bulletPoints;
  bool closeOnLostFocus = false;
  std::shared_ptr<Engine::Texture2D> picture;

  // What every show form starts from.
  static PromptRequest Of(std::string title, std::string message, General::Icon icon, bool closeOnLostFocus = false) {
    PromptRequest request;
    request.title = std::move(title);
    request.message = std::move(message);
    request.icon = icon;
    request.closeOnLostFocus = closeOnLostFocus;
    return request;
  }
};

// What a prompt asks of screens other subsystems build, set by the scene.
// An unset query answers false (visible) or none (sort order).
struct PromptScreens {
  std::function<bool()> onboardingVisible;
  std::function<bool()> fullscreenMediaVisible;
  std::function<bool()> guideModeContentVisible;
  std::function<bool()> loginVisible;
  std::function<bool()> settingsVisible;
  std::function<std::optional<int>()> onboardingSortOrder;
  std::function<std::optional<int>()> fullscreenMediaSortOrder;
};

class Prompt : public AbstractViewController {
 public:
  static constexpr double kDeactivationSeconds = 0.25;
  static constexpr std::size_t kMaxShownCharacters = 500;
  static constexpr const char* kDefaultButtonTerm = "Button.OK";

  Prompt();

  using AbstractViewController::Show;
  // The four show forms; the base passes them on to ShowRequest at once
  // (kinds that queue override them). The picture form never closes on
  // focus loss.
  virtual void Show(const std::string& promptTitle, const std::string& promptMessage,
                    std::function<void()> onClickCallback, General::Icon promptIcon, bool closeOnLostFocus);
  virtual void Show(const std::string& promptTitle, const std::string& promptMessage,
                    std::function<void()> onClickCallback, General::Icon promptIcon,
                    std::shared_ptr<Engine::Texture2D> promptImage);
  virtual void Show(const std::string& promptTitle, const std::string& promptMessage,
                    General::PromptButton promptButton, General::Icon promptIcon, bool closeOnLostFocus);
  virtual void Show(const std::string& promptTitle, const std::string& promptMessage,
                    std::vector<General::PromptButton> promptButtons, General::Icon promptIcon,
                    bool closeOnLostFocus);
  // The paged layout (the help screen): content and swipe container shown,
  // the pages handed to the window's swipe controller. No sort order,
  // sound, buttons or queue.
  virtual void ShowPages(const std::vector<HelpScreenPage>& pages);
  // The full show; see the header comment.
  virtual void ShowRequest(const PromptRequest& request);
  // Hides the window's parts (containers and picture stay as they are).
  virtual void HidePromptUI();
  // Closes: see the header comment.
  virtual void ResetPrompt();

  // A request shows, or the window closed less than kDeactivationSeconds ago.
  bool currentlyActive = false;
  bool closePromptOnFocusLost = false;
  // Waiting requests, first in first out; each shows its request when run.
  std::deque<std::function<void()>> promptQueue;
  Engine::Event<> OnPromptClosed;

  // Set in the scene: the canvas holding the prompt windows (else the
  // nearest canvas above the window), the other screens, and the prompt
  // sound (set only when the project has one; the screens that mute it are
  // checked here).
  Engine::WeakPtr<Engine::Canvas> popUpCanvas;
  PromptScreens screens;
  std::function<void()> playPromptSound;

  PromptWindowReferenceHandler* ReferenceHandler() const;

  // What the window shows now: title and message (empty when hidden), the
  // labels of the shown buttons in slot order, the shown bullet texts.
  std::string ShownTitle() const;
  std::string ShownMessage() const;
  std::vector<std::string> ShownButtonLabels() const;
  std::vector<std::string> ShownBulletPoints() const;
  // A tap on the first shown button whose shown label is `label`, or on
  // the shown button at `index`. False, and nothing happens, when there is
  // no such button or it cannot be pressed.
  bool PressButton(const std::string& label);
  bool Press(std::size_t index);

  // The first kMaxShownCharacters code points of UTF-8 `text`.
  static std::string ShownPart(const std::string& text);
  // The prompt and toast sound's rule: not while the onboarding or the
  // settings screen shows, nor while the fullscreen viewer shows with AR off.
  static bool SoundAllowed(const PromptScreens& screens);
  // The localized-term rule: the term's translation, else the term, cut to
  // the shown part. Nothing without a target.
  static void TrySetLocalizedTerm(Engine::Text* target, const std::string& term);

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void OnApplicationFocus(bool hasFocus) override;

  // The queue test: with requests waiting or the window active, `perform`
  // waits at the end of the queue (false); otherwise it runs now (true).
  bool ShowOrQueue(std::function<void()> perform);
  // Drops the waiting requests and resets (an AR change, a focus loss).
  void DropAndReset();

 private:
  void FollowARSwitch();
  void ShowRequestAgain(const PromptRequest& request);
  void ApplySortOrder();
  void PlaySoundIfAllowed();
  void SetUpButton(std::size_t slot, const General::PromptButton& entry);
  void Click(const General::PromptButton& entry, std::uint64_t generation);
  void OnDeactivationDue();
  void PerformNextWaiting();
  std::vector<Engine::Node*> ShownSlots() const;

  Engine::WeakPtr<PromptWindowReferenceHandler> _referenceHandler;
  int _originalSortOrder = 0;
  Engine::ScheduleHandle SetCurrentlyActiveFalseRun;
  Engine::EventToken languageToken_;
  // Counts full shows, so a click whose callbacks already led to another
  // show does not close that one.
  std::uint64_t showGeneration_ = 0;
  bool followsAR_ = false;
};

}  // namespace Mirvel::UI
