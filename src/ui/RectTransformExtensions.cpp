/*
 * Each setter rewrites one component of an offset pair and reads the other back unchanged.
 */
#include "ui/RectTransformExtensions.h"

#include "engine/RectTransform.h"

namespace Mirvel::UI {

void RectTransformExtensions::SetLeft(Engine::RectTransform& rt, float left) {
  rt.SetOffsetMin(glm::vec2(left, rt.OffsetMin().y));
}

void RectTransformExtensions::SetRight(Engine::RectTransform& rt, float right) {
  // The upper-right offset grows outwards, hence the minus: a right inset of 20 is stored as -20.
  rt.SetOffsetMax(glm::vec2(-right, rt.OffsetMax().y));
}

void RectTransformExtensions::SetTop(Engine::RectTransform& rt, float top) {
  rt.SetOffsetMax(glm::vec2(rt.OffsetMax().x, -top));
}

void RectTransformExtensions::SetBottom(Engine::RectTransform& rt, float bottom) {
  rt.SetOffsetMin(glm::vec2(rt.OffsetMin().x, bottom));
}

}  // namespace Mirvel::UI
