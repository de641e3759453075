/*
 * Fills an indicator's label and lays out its text and background box. The header's look
 * operations all end in SetTerm, which stores the term, writes its translation and asks for a
 * layout on the next frame. SizeTextBox later picks the side from the stored term, so a term
 * written straight to the text without SetTerm would not move the box.
 */
#include "ar/scene/IndicatorController.h"

#include <glm/glm.hpp>

#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/RectTransform.h"
#include "engine/Scheduler.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "location/CurrentLocationManager.h"

namespace Mirvel::ARScene {

void IndicatorController::Start() {
  SizeTextBoxNextFrame();
  float distance = 0.0f;
  if (navigationTargetDistance)
    distance = navigationTargetDistance();
  else if (Location::CurrentLocationManager::isInstantiated())
    distance = Location::CurrentLocationManager::Instance()->lastDistance;
  SetDistanceText(Location::CurrentLocationManager::FormatDistance(distance));
}

void IndicatorController::SetDistanceText(const std::string& distance) {
  if (Engine::Text* text = distanceText.Get()) text->SetText(distance);
}

void IndicatorController::SetThumbnail(std::shared_ptr<Engine::Texture2D> newTexture,
                                       std::shared_ptr<Engine::Texture2D> sprite) {
  Engine::Image* image = thumbnail.Get();
  if (!image) return;
  Engine::Text* distance = distanceText.Get();
  Engine::RawImage* background = thumbnailBackgroundImage.Get();
  // Worked out before the std::move below, which empties the pointer it takes; the visibility
  // switches after it rely on this value. When both pictures are given, newTexture wins.
  const bool shown = newTexture || sprite;
  if (shown) {
    image->SetSprite(newTexture ? std::move(newTexture) : std::move(sprite));
    image->SetColor(glm::vec4(1.0f));
  }
  if (distance) distance->GetNode().SetActive(!shown);
  image->GetNode().SetActive(shown);
  if (background) background->GetNode().SetActive(shown);
}

void IndicatorController::SetTerm(const std::string& term) {
  indicatorTerm = term;
  if (Engine::Text* text = indicatorText.Get()) text->SetText(translate ? translate(term) : term);
  SizeTextBoxNextFrame();
}

// Several requests in one frame repeat the same layout, since SizeTextBox reads the term and
// widths only when it runs.
void IndicatorController::SizeTextBoxNextFrame() {
  (void)GetWorld().GetScheduler().NextFrame([this] { SizeTextBox(); }, Anchor().Flag());
}

void IndicatorController::SizeTextBox() {
  Engine::RectTransform* box = textBoxBackgroundSprite.Get();
  Engine::RectTransform* textRect = indicatorTextRect.Get();
  // Box and text rectangle are both required, while a missing text or arrow just counts as zero
  // width.
  if (!box || !textRect) return;
  const Engine::Text* text = indicatorText.Get();
  const float p = text ? text->PreferredWidth() : 0.0f;
  const Engine::RectTransform* arrow = indicatorRectTransform.Get();
  const float a = arrow ? arrow->Rect().width : 0.0f;
  Engine::Node& textNode = textRect->GetNode();
  // With p = 100, a = 20 and both margins 40, looking right puts the text at x = -100, looking
  // left at +100, and the box becomes 140 wide.
  if (indicatorTerm == lookRightTerm)
    textNode.SetLocalPosition({(-p - a - textBoxMargin - textMargin) * 0.5f, 0.0f, 0.0f});
  else if (indicatorTerm == lookLeftTerm)
    textNode.SetLocalPosition({(p + a + textBoxMargin + textMargin) * 0.5f, 0.0f, 0.0f});
  else
    textNode.SetLocalPosition(glm::vec3(0.0f));
  box->SetSizeDelta({p + textBoxMargin, box->SizeDelta().y});
  box->GetNode().SetLocalPosition(textNode.LocalPosition());
}

}  // namespace Mirvel::ARScene
