// UISystem: the world's UI-wide state. So far: whether layouts are being
// rebuilt, which routines wait on before they measure the UI.
//
// One per world: world.Service<UISystem>(). Layout code marks a rebuild with
// BeginLayoutRebuild() and keeps the token until the rebuild is over; the
// system reports rebuilding while any token is held. A token ends the rebuild
// when End() is called or it is destroyed, once only, and outliving the
// world is harmless.
//
// Thread rules: main thread only.
#pragma once

#include <memory>

namespace Mirvel::Engine {

class LayoutRebuildToken {
 public:
  LayoutRebuildToken() = default;
  LayoutRebuildToken(LayoutRebuildToken&& other) noexcept;
  LayoutRebuildToken& operator=(LayoutRebuildToken&& other) noexcept;
  LayoutRebuildToken(const LayoutRebuildToken&) = delete;
  LayoutRebuildToken& operator=(const LayoutRebuildToken&) = delete;
  ~LayoutRebuildToken() { End(); }

  // Ends this rebuild; later calls do nothing.
  void End();
  bool Active() const { return !counter_.expired(); }

 private:
  friend class UISystem;
  explicit LayoutRebuildToken(std::weak_ptr<int> counter) : counter_(std::move(counter)) {}
  std::weak_ptr<int> counter_;
};

class UISystem {
 public:
  UISystem() = default;
  UISystem(const UISystem&) = delete;
  UISystem& operator=(const UISystem&) = delete;

  bool IsRebuildingLayouts() const { return *rebuilds_ > 0; }
  [[nodiscard]] LayoutRebuildToken BeginLayoutRebuild();

 private:
  std::shared_ptr<int> rebuilds_ = std::make_shared<int>(0);
};

}  // namespace Mirvel::Engine
