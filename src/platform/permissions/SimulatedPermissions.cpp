/*
 * Plays both the operating system and its user for permission requests. One map holds the state of
 * each key, runtime and gallery alike, and decides a request's path: a settled state replies at
 * once through Deliver, while others join a queue whose front is the dialog on screen. ShowFront
 * schedules a scripted or default answer, or leaves the dialog waiting; AnswerDialog stores the
 * new state, queues the reply and brings up the next dialog. Settings pages run beside this and
 * can change the same states. Scheduled steps carry the anchor's flag, which ties them to this
 * object's lifetime.
 */
#include "platform/permissions/SimulatedPermissions.h"

#include "engine/World.h"

namespace Mirvel::Platform::Permissions {

namespace {

// The device needs its world to be constructed, so the slot starts empty and whichever of Of and
// SharedOf runs first fills it for both.
struct WorldDevice {
  std::shared_ptr<SimulatedPermissions> device;
};

SimulatedPermissions::State StateAfter(SimulatedPermissions::Choice choice) {
  switch (choice) {
    case SimulatedPermissions::Choice::Allow:
      return SimulatedPermissions::State::Granted;
    case SimulatedPermissions::Choice::Deny:
      return SimulatedPermissions::State::Denied;
    case SimulatedPermissions::Choice::DenyDontAskAgain:
      break;
  }
  return SimulatedPermissions::State::DeniedDontAskAgain;
}

PermissionAnswer AnswerOf(SimulatedPermissions::State state) {
  switch (state) {
    case SimulatedPermissions::State::Granted:
      return PermissionAnswer::Granted;
    case SimulatedPermissions::State::DeniedDontAskAgain:
      return PermissionAnswer::DeniedDontAskAgain;
    // Only Denied gets here in practice: requests pass settled states, and StateAfter never yields
    // NotAsked.
    default:
      return PermissionAnswer::Denied;
  }
}

}  // namespace

SimulatedPermissions::SimulatedPermissions(Engine::World& world) : world_(world) {}

std::shared_ptr<SimulatedPermissions> SimulatedPermissions::SharedOf(Engine::World& world) {
  WorldDevice& slot = world.Service<WorldDevice>();
  if (!slot.device) slot.device = std::make_shared<SimulatedPermissions>(world);
  return slot.device;
}

SimulatedPermissions& SimulatedPermissions::Of(Engine::World& world) {
  // The slot keeps it alive: no shared count to move for a lookup.
  WorldDevice& slot = world.Service<WorldDevice>();
  if (!slot.device) slot.device = std::make_shared<SimulatedPermissions>(world);
  return *slot.device;
}

std::string_view SimulatedPermissions::GalleryKey(GalleryAccess access) {
  return access == GalleryAccess::Write ? kGalleryWrite : kGalleryRead;
}

GalleryPermissionState SimulatedPermissions::GalleryStateOf(State state) {
  switch (state) {
    case State::Granted:
      return GalleryPermissionState::Granted;
    case State::DeniedDontAskAgain:
      return GalleryPermissionState::Denied;
    // NotAsked and Denied both still lead to a dialog, so the gallery's answer does not tell them
    // apart.
    default:
      return GalleryPermissionState::ShouldAsk;
  }
}

void SimulatedPermissions::SetState(std::string_view key, State state) {
  states_.insert_or_assign(std::string(key), state);
}

SimulatedPermissions::State SimulatedPermissions::GetState(std::string_view key) const {
  auto it = states_.find(key);
  // A key that was never set reads as NotAsked, and looking it up adds no entry.
  return it == states_.end() ? State::NotAsked : it->second;
}

bool SimulatedPermissions::IsGranted(std::string_view permission) { return GetState(permission) == State::Granted; }

bool SimulatedPermissions::ShouldShowRationale(std::string_view permission) {
  return GetState(permission) == State::Denied;
}

void SimulatedPermissions::RequestPermission(std::string_view permission, AnswerCallback answered) {
  // Calling an empty std::function throws, so a callback that does nothing takes its place and the
  // request still runs its course.
  if (!answered) answered = [](PermissionAnswer) {};
  const State state = GetState(permission);
  if (state == State::Granted || state == State::DeniedDontAskAgain) {
    Deliver([answered = std::move(answered), answer = AnswerOf(state)] { answered(answer); });
    return;
  }
  // The id 0 is a placeholder that Enqueue replaces. Exactly one of the two callbacks is filled,
  // which later tells AnswerDialog what kind of dialog this was.
  Enqueue({0, std::string(permission), std::move(answered), {}});
}

GalleryPermissionState SimulatedPermissions::CheckGalleryPermission(GalleryAccess access) {
  return GalleryStateOf(GetState(GalleryKey(access)));
}

void SimulatedPermissions::RequestGalleryPermission(GalleryAccess access, GalleryCallback answered) {
  if (!answered) answered = [](GalleryPermissionState) {};
  const State state = GetState(GalleryKey(access));
  if (state == State::Granted || state == State::DeniedDontAskAgain) {
    Deliver([answered = std::move(answered), answer = GalleryStateOf(state)] { answered(answer); });
    return;
  }
  Enqueue({0, std::string(GalleryKey(access)), {}, std::move(answered)});
}

void SimulatedPermissions::Enqueue(Dialog dialog) {
  dialog.id = nextDialogId_++;
  dialogs_.push_back(std::move(dialog));
  // A size of 1 means nothing was showing before. With a second request the size is 2, and that
  // dialog waits until AnswerDialog removes the first.
  if (dialogs_.size() == 1) ShowFront();
}

void SimulatedPermissions::ShowFront() {
  if (dialogs_.empty()) return;
  const Dialog& front = dialogs_.front();
  shown_.push_back(front.key);
  OnDialogShown.Raise(front.key);
  // A scripted choice wins over the default and is used up when the dialog appears, not when it is
  // answered. With Deny and Allow scripted for one key, the first request ends Denied, the second
  // shows a dialog again and ends Granted, and a third gets its reply without a dialog.
  std::optional<Choice> choice = defaultChoice;
  auto it = scripted_.find(front.key);
  if (it != scripted_.end() && !it->second.empty()) {
    choice = it->second.front();
    it->second.pop_front();
  }
  if (!choice) return;
  // The scripted user answers this dialog only if it is still in front then.
  auto answer = [this, id = front.id, c = *choice] {
    // The id is compared rather than the key, since the same permission can be queued twice and a
    // late timer must not answer the second dialog.
    if (!dialogs_.empty() && dialogs_.front().id == id) AnswerDialog(c);
  };
  auto& scheduler = world_.GetScheduler();
  if (answerDelay > 0)
    static_cast<void>(scheduler.After(answerDelay, std::move(answer), anchor_.Flag()));
  else
    static_cast<void>(scheduler.NextFrame(std::move(answer), anchor_.Flag()));
}

std::optional<std::string> SimulatedPermissions::ShowingDialog() const {
  if (dialogs_.empty()) return std::nullopt;
  return dialogs_.front().key;
}

bool SimulatedPermissions::AnswerDialog(Choice choice) {
  if (dialogs_.empty()) return false;
  Dialog dialog = std::move(dialogs_.front());
  // The dialog leaves the queue and its state is stored before the event is raised, so handlers
  // already see the outcome. The requester's callback runs a frame later, after the next dialog
  // has come up.
  dialogs_.pop_front();
  const State state = StateAfter(choice);
  SetState(dialog.key, state);
  OnDialogAnswered.Raise(dialog.key, choice);
  if (dialog.galleryAnswered)
    Deliver([cb = std::move(dialog.galleryAnswered), answer = GalleryStateOf(state)] { cb(answer); });
  else
    Deliver([cb = std::move(dialog.answered), answer = AnswerOf(state)] { cb(answer); });
  ShowFront();
  return true;
}

void SimulatedPermissions::ScriptAnswers(std::string_view key, std::vector<Choice> choices) {
  auto& queue = scripted_[std::string(key)];
  queue.insert(queue.end(), choices.begin(), choices.end());
}

void SimulatedPermissions::Deliver(std::function<void()> reply) {
  static_cast<void>(world_.GetScheduler().NextFrame(std::move(reply), anchor_.Flag()));
}

std::optional<std::string> SimulatedPermissions::PackageName() { return packageName; }

ActivityStart SimulatedPermissions::StartActivity(const Intent& intent) {
  // Recorded before the outcome is known, so refused intents are in the list too.
  activities_.push_back(intent);
  if (activityError) return {false, *activityError};
  Page page = Page::None;
  // The details page opens only for this app's own package, by default "package:app.mirvel.tours";
  // without a package name it cannot match.
  if (intent.action == kActionApplicationDetailsSettings && packageName && intent.data == "package:" + *packageName)
    page = Page::ApplicationDetails;
  else if (intent.action == kActionLocationSourceSettings)
    page = Page::LocationSource;
  if (page == Page::None)
    return {false, "No Activity found to handle Intent { act=" + intent.action + " dat=" + intent.data + " }"};

  // Going from one settings page straight to another stays within the same visit: the count does
  // not rise and focus is not taken twice.
  const bool wasInApp = page_ == Page::None;
  page_ = page;
  if (wasInApp) {
    ++visits_;
    static_cast<void>(world_.GetScheduler().NextFrame([this] { world_.SetFocus(false); }, anchor_.Flag()));
  }
  if (page == Page::ApplicationDetails && visit_) {
    SettingsVisit visit = std::move(*visit_);
    visit_.reset();
    // The lambda's `visit` is the visit number, not the script. If the user leaves early and opens
    // the page again, visits_ goes from 1 to 2 and the timer of visit 1 does nothing.
    static_cast<void>(world_.GetScheduler().After(
        visit.stayFor,
        [this, changes = std::move(visit.changes), visit = visits_] {
          // Only while this same stay on the page lasts.
          if (visits_ != visit || page_ != Page::ApplicationDetails) return;
          // The changes come before the return, so the app finds the new states once it regains
          // focus.
          for (const auto& [key, state] : changes) SetState(key, state);
          ReturnFromSettings();
        },
        anchor_.Flag()));
  }
  return {true, {}};
}

bool SimulatedPermissions::ReturnFromSettings() {
  if (page_ == Page::None) return false;
  // The page closes at once though focus follows a frame later, so a second call returns false and
  // schedules no further focus change.
  page_ = Page::None;
  static_cast<void>(world_.GetScheduler().NextFrame([this] { world_.SetFocus(true); }, anchor_.Flag()));
  return true;
}

}  // namespace Mirvel::Platform::Permissions
