// Runs one component callback so that an exception never escapes into the
// frame loop or into the code that triggered the callback: it is logged with
// the component's type and the callback's name instead.
//
// Thread rules: main thread only.
#pragma once

#include <exception>
#include <string>

#include "engine/Component.h"
#include "engine/Log.h"

namespace Mirvel::Engine::internal {

template <class F>
void GuardedCall(const Component& c, const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Log::Error(c.TypeName() + "." + what + " failed: " + e.what());
  } catch (...) {
    Log::Error(c.TypeName() + "." + what + " failed with an unknown error");
  }
}

}  // namespace Mirvel::Engine::internal
