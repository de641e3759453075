// TourCommandListener: a callback for one command type, registered with
// MultipeerManager::AddCommandListener. Two listeners are equal when they
// call the same method on the same object (or the same free function), so
// a component can remove what it added without keeping a token.
//
// The object is held weakly: once it is destroyed the listener is skipped.
//   manager->AddCommandListener(TourCommandType::seekAndPlayVideo,
//       TourCommandListener::Bind<&SyncedVideo::OnVideoCommand>(Weak<SyncedVideo>()));
// Thread rules: main thread only.
#pragma once

#include <functional>

#include "engine/WeakPtr.h"

namespace Mirvel::Multiuser {

struct TourCommandData;

class TourCommandListener {
 public:
  using Function = void (*)(const TourCommandData&);

  template <auto Method, class T>
  static TourCommandListener Bind(Engine::WeakPtr<T> object) {
    TourCommandListener l;
    l.object_ = object.Get();
    l.method_ = &MethodTag<Method>;
    l.call_ = [object](const TourCommandData& c) {
      if (T* self = object.Get()) (self->*Method)(c);
    };
    l.alive_ = [object] { return static_cast<bool>(object); };
    return l;
  }
  static TourCommandListener Of(Function fn) {
    TourCommandListener l;
    l.function_ = fn;
    l.call_ = [fn](const TourCommandData& c) { fn(c); };
    return l;
  }

  // False once the object is gone (or for an empty listener).
  bool IsAlive() const { return call_ && (!alive_ || alive_()); }
  void operator()(const TourCommandData& command) const {
    if (IsAlive()) call_(command);
  }

  friend bool operator==(const TourCommandListener& a, const TourCommandListener& b) {
    return a.object_ == b.object_ && a.method_ == b.method_ && a.function_ == b.function_;
  }

 private:
  // One address per bound method.
  template <auto Method>
  static inline const char MethodTag = 0;

  const void* object_ = nullptr;
  const void* method_ = nullptr;
  Function function_ = nullptr;
  std::function<void(const TourCommandData&)> call_;
  std::function<bool()> alive_;
};

}  // namespace Mirvel::Multiuser
