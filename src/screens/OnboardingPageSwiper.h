// OnboardingPageSwiper: the swipe onboarding's page swiper: the engine's
// PageSwiper (pages, current page, GoToPage, OnPageChanged) plus the
// notice that a drag has begun, which dismisses the swipe nudge.
// OnDragBegan is raised for every drag the swiper accepts, before it moves.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/PageSwiper.h"
#include "engine/WidgetEvent.h"

namespace Mirvel::Screens {

class OnboardingPageSwiper : public Engine::PageSwiper {
 public:
  Engine::WidgetEvent<> OnDragBegan;

  void OnBeginDrag(Engine::PointerEventData& data) override;
};

}  // namespace Mirvel::Screens
