// MessageType: one message type named at run time: its C++ type, its full
// name ("Mirvel.MessageBus.CloseARMsg", the same text as the object's Hash())
// and a factory for its single object. Scene components choose a message by
// name from a list of these (MessageTypes), and the bus uses the factory the
// first time a type is asked for.
//
// A plain value, cheap to copy. Thread rules: any thread; each type's name is
// built once, on first use, under the language's static-initialisation guard.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

#include "frame/IMessage.h"

namespace Mirvel::MessageBus {

namespace internal {
// "Mirvel::MessageBus::CloseARMsg" written as "Mirvel.MessageBus.CloseARMsg".
std::string FullTypeName(const std::type_info& type);

template <class T>
const std::string& FullNameOf() {
  static const std::string name = FullTypeName(typeid(T));
  return name;
}

template <class T>
std::unique_ptr<IMessage> Create() {
  return std::make_unique<T>();
}
}  // namespace internal

struct MessageType {
  std::type_index type;
  const std::string& (*fullName)();
  std::unique_ptr<IMessage> (*create)();

  const std::string& FullName() const { return fullName(); }

  template <class T>
  static MessageType Of() {
    static_assert(std::is_base_of_v<IMessage, T>, "a message type derives from IMessage");
    static_assert(std::is_default_constructible_v<T>, "a message type has a constructor without arguments");
    return MessageType{std::type_index(typeid(T)), &internal::FullNameOf<T>, &internal::Create<T>};
  }

  friend bool operator==(const MessageType& a, const MessageType& b) { return a.type == b.type; }
};

}  // namespace Mirvel::MessageBus
