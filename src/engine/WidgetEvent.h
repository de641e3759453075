// WidgetEvent<Args...>: the Event a UI component exposes to the code that
// wires it (a button's click, a slider's change). It is an Event in every
// way but one: copying a component copies its settings, so a copied
// WidgetEvent starts with no handlers; the copy of a widget in a cloned
// subtree is wired afresh by whoever cloned it.
//
// Thread rules: main thread only (as Event).
#pragma once

#include "engine/Event.h"

namespace Mirvel::Engine {

template <class... Args>
class WidgetEvent : public Event<Args...> {
 public:
  WidgetEvent() = default;
  WidgetEvent(const WidgetEvent&) : Event<Args...>() {}
  WidgetEvent& operator=(const WidgetEvent&) { return *this; }
};

}  // namespace Mirvel::Engine
