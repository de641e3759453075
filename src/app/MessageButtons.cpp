#include "app/MessageButtons.h"

#include "app/AppScenes.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/MessageSender.h"

namespace Mirvel::App {

Engine::Button* AddMessageButton(Engine::World& world, Engine::Node& parent, const std::string& name,
                                 const MessageBus::MessageType& type) {
  Engine::Node* node = UiNode(world, parent, name);
  auto* button = node->AddComponent<Engine::Button>();
  auto* sender = node->AddComponent<MessageBus::MessageSender>();
  sender->messageName = type.FullName();
  auto weak = sender->Weak<MessageBus::MessageSender>();
  sender->Own(button->OnClick().Subscribe([weak] {
    if (MessageBus::MessageSender* s = weak.Get()) s->Send();
  }));
  return button;
}

}  // namespace Mirvel::App
