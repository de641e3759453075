/*
 * A shared counter goes up when a rebuild begins and down once when its token ends; moving hands
 * that duty on, and ending after the counter is gone does nothing.
 */
#include "engine/UISystem.h"

#include <utility>

namespace Mirvel::Engine {

LayoutRebuildToken::LayoutRebuildToken(LayoutRebuildToken&& other) noexcept
    : counter_(std::exchange(other.counter_, {})) {}

LayoutRebuildToken& LayoutRebuildToken::operator=(LayoutRebuildToken&& other) noexcept {
  if (this != &other) {
    End();
    counter_ = std::exchange(other.counter_, {});
  }
  return *this;
}

void LayoutRebuildToken::End() {
  if (auto counter = counter_.lock()) --*counter;
  counter_.reset();
}

LayoutRebuildToken UISystem::BeginLayoutRebuild() {
  ++*rebuilds_;
  return LayoutRebuildToken(rebuilds_);
}

}  // namespace Mirvel::Engine
