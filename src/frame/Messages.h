// Messages: the static way in to the message bus. Senders and listeners ask
// it for a message each time they use one (Messages::Get<CloseARMsg>().Send())
// rather than keeping references.
//
// The bus is per device: while a World is current, Messages uses that world's
// bus (World::Service<MessageBus>, destroyed with the world); otherwise one
// process-wide bus, made on first use and never destroyed.
//
// Thread rules: main thread only.
#pragma once

#include <string_view>

#include "frame/MessageBus.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::MessageBus {

class Messages {
 public:
  Messages() = delete;

  // The bus of the current world, else the process-wide bus.
  static MessageBus& Bus();
  // The bus of a given world, for code that knows which device it runs on.
  static MessageBus& Of(Engine::World& world);

  template <class T>
  static T& Get() {
    return Bus().template Get<T>();
  }
  static IMessage& Get(const MessageType& type) { return Bus().Get(type); }
  static void AddListenerToHash(std::string_view messageHash, MessageHandler<> handler) {
    Bus().AddListenerToHash(messageHash, handler);
  }
  static void RemoveListenerFromHash(std::string_view messageHash, MessageHandler<> handler) {
    Bus().RemoveListenerFromHash(messageHash, handler);
  }
};

}  // namespace Mirvel::MessageBus
