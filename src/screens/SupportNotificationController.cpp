/*
 * Polls the desk on the world's scheduler and reports reply counts over the message bus, where the
 * badge component picks them up without knowing the controller. Starting first resets listeners,
 * then begins the timer; each check compares the new count with the previous one to choose which
 * message to send.
 */
#include "screens/SupportNotificationController.h"

#include <string>

#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/MessageHandler.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "screens/SupportViewController.h"

namespace Mirvel::Screens {

void SupportNotificationController::Start() {
  // A controller that is already polling ends this start before it can send a message or set a
  // timer.
  for (SupportNotificationController* other : GetWorld().FindComponents<SupportNotificationController>(true))
    if (other != this && other->IsPolling()) return;
  ClearNotifications();
  BeginPollingForMessages();
}

void SupportNotificationController::ClearNotifications() {
  MessageBus::Messages::Of(GetWorld()).Get<MessageBus::AllSupportMessagesRead>().Send();
  _previousNewMessageCount = 0;
}

void SupportNotificationController::BeginPollingForMessages() {
  // Dropping the earlier timer keeps a repeated call from checking twice per period.
  GetWorld().GetScheduler().Abort(poll_);
  polling_ = true;
  poll_ = GetWorld().GetScheduler().Every(kPollSeconds, [this] { CheckForMessagesNow(); }, kPollSeconds, Anchor().Flag());
  Own(poll_);
}

void SupportNotificationController::CheckForMessagesNow() {
  ISupportDesk* d = desk.Get();
  if (!d) return;
  d->RequestSupportRequests();
  // The answer to the request just made arrives later, so this count rests on earlier answers and
  // a new reply may show one check late.
  const int count = d->NewReplyCount();
  // Counts of 2, 0, 0 send NewSupportMessage(2), then AllSupportMessagesRead, then
  // NewSupportMessage(0), because clearing also resets the previous count.
  if (count == 0 && _previousNewMessageCount > 0) return ClearNotifications();
  _previousNewMessageCount = count;
  MessageBus::Messages::Of(GetWorld()).Get<MessageBus::NewSupportMessage>().Send(count);
}

void SupportNotificationListener::Awake() {
  auto& bus = MessageBus::Messages::Of(GetWorld());
  bus.Get<MessageBus::NewSupportMessage>().AddListener(
      MessageBus::MessageHandler<std::int32_t>::Bind<&SupportNotificationListener::OnNewSupportMessage>(this));
  bus.Get<MessageBus::AllSupportMessagesRead>().AddListener(
      MessageBus::MessageHandler<>::Bind<&SupportNotificationListener::OnAllSupportMessagesRead>(this));
  ShowBadge(false);
}

void SupportNotificationListener::OnDestroy() {
  // Removal binds the same methods and object as Awake did; handlers left on the bus would point
  // to a destroyed component.
  auto& bus = MessageBus::Messages::Of(GetWorld());
  bus.Get<MessageBus::NewSupportMessage>().RemoveListener(
      MessageBus::MessageHandler<std::int32_t>::Bind<&SupportNotificationListener::OnNewSupportMessage>(this));
  bus.Get<MessageBus::AllSupportMessagesRead>().RemoveListener(
      MessageBus::MessageHandler<>::Bind<&SupportNotificationListener::OnAllSupportMessagesRead>(this));
}

void SupportNotificationListener::OnNewSupportMessage(std::int32_t count) {
  if (count == 0) return ShowBadge(false);
  if (Engine::Text* t = text.Get()) t->SetText(std::to_string(count));
  ShowBadge(true);
}

void SupportNotificationListener::OnAllSupportMessagesRead() { ShowBadge(false); }

void SupportNotificationListener::ShowBadge(bool show) {
  if (Engine::Text* t = text.Get()) t->GetNode().SetActive(show);
}

}  // namespace Mirvel::Screens
