// Subtitle box placement under a fitted fullscreen picture.

#include "content/AdditionalMediaFulltitleSubtitleUiBehaviour.h"

#include <cmath>

#include "engine/CanvasScaler.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "ui/RectTransformExtensions.h"

namespace Mirvel::Content {

// Until this has run, canvasRect is empty, and Arrange places the bar and the container but not
// the subtitle box.
void AdditionalMediaFulltitleSubtitleUiBehaviour::Start() {
  if (auto* rect = GetNode().GetComponent<Engine::RectTransform>()) canvasRect = rect->Weak<Engine::RectTransform>();
}

void AdditionalMediaFulltitleSubtitleUiBehaviour::Arrange() {
  using UI::RectTransformExtensions;
  const float closeHeight = addtnlMdaFllscrnCloseButtonParetHeight;
  const float subtitleHeight = addtnlMdaFllscrnSubtitleParentHeight;
  if (Engine::RectTransform* bar = additionalMediaFullscreeneCloseButtonParent.Get())
    RectTransformExtensions::SetBottom(*bar, -closeHeight);
  Engine::RectTransform* container = additionalMediaFullscreeneRawImageParent.Get();
  // The container's edges are set before its offsets are read further down; the other way round,
  // the box would lag behind a change of the two heights.
  if (container) {
    RectTransformExtensions::SetTop(*container, closeHeight);
    RectTransformExtensions::SetBottom(*container, subtitleHeight);
  }
  Engine::RectTransform* picture = additionalMediaFullscreeneRawImage.Get();
  Engine::RectTransform* subtitle = additionalMediaFullscreeneSubtitleParent.Get();
  Engine::CanvasScaler* scaler = canvasScaler.Get();
  Engine::RectTransform* own = canvasRect.Get();
  if (!container || !picture || !subtitle || !scaler || !own) return;
  const glm::vec3 corner = picture->GetLocalCorners()[2];  // top right
  const float referenceHeight = scaler->ReferenceResolution().y;
  const float bottomOffset = container->OffsetMin().y;
  const float topOffset = container->OffsetMax().y;
  // With a reference height of 1000, corner.y 300 and container offsets 200 and -100, the top is
  // -(500 - 300) - 0.5 * (200 - 100) = -250. The second term accounts for the uneven insets above
  // and below the container.
  RectTransformExtensions::SetTop(
      *subtitle, -(0.5f * referenceHeight - corner.y) - 0.5f * (bottomOffset - std::fabs(topOffset)));
  // An own width of 800 and corner.x 300 give 400 - 300 = 100 on both sides.
  const float side = 0.5f * own->SizeDelta().x - std::fabs(corner.x);
  RectTransformExtensions::SetLeft(*subtitle, side);
  RectTransformExtensions::SetRight(*subtitle, side);
}

}  // namespace Mirvel::Content
