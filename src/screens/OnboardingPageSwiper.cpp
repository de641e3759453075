/*
 * Lets the base swiper judge a drag first, then announces only accepted ones.
 */
#include "screens/OnboardingPageSwiper.h"

namespace Mirvel::Screens {

void OnboardingPageSwiper::OnBeginDrag(Engine::PointerEventData& data) {
  Engine::PageSwiper::OnBeginDrag(data);
  if (IsDragging()) OnDragBegan.Raise();
}

}  // namespace Mirvel::Screens
