/*
 * Builds the toast's nodes and serves its setters and fades through weak references to the parts.
 * Each call looks its part up again, so a setter does nothing once that part is gone. The term,
 * not the translated text, is what the toast keeps: SetTerm and the language event both end in
 * Relabel, which translates it afresh. Fades run as tweens of the world and write to the canvas
 * group through a weak copy.
 */
#include "ui/Toast.h"

#include <utility>

#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "frame/ITermTranslator.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/ProceduralImage.h"

namespace Mirvel::UI {

Engine::Template Toast::DefaultTemplate() {
  return Engine::Template{"Toast", [](Engine::World& world, Engine::Node& root) {
                            root.AddComponent<Engine::RectTransform>();
                            auto* group = root.AddComponent<Engine::CanvasGroup>();
                            // A toast only tells: a touch on it goes to what lies below.
                            group->SetBlocksRaycasts(false);
                            // Awake touches none of the parts, so the references can be filled in
                            // after the component is added.
                            auto* toast = root.AddComponent<Toast>();
                            Engine::Node* panelNode = world.CreateNode("Panel", &root);
                            auto* panel = panelNode->AddComponent<ProceduralImage>();
                            auto* icon = world.CreateNode("Icon", panelNode)->AddComponent<Engine::Image>();
                            auto* label = world.CreateNode("Label", panelNode)->AddComponent<Engine::Text>();
                            toast->canvasGroup = group->Weak<Engine::CanvasGroup>();
                            toast->panel = panel->Weak<Engine::Image>();
                            toast->icon = icon->Weak<Engine::Image>();
                            toast->label = label->Weak<Engine::Text>();
                          }};
}

void Toast::Awake() {
  Listen(Platform::Localization::LocalizationManager::Of(GetWorld()).OnLocalize, [this] { Relabel(); });
}

void Toast::SetTerm(const std::string& term) {
  currentTerm = term;
  Relabel();
}

void Toast::Relabel() {
  Engine::Text* text = label.Get();
  if (!text) return;
  text->SetText(currentTerm.empty() ? std::string() : General::ITermTranslator::Translate(currentTerm));
}

void Toast::SetIcon(std::shared_ptr<Engine::Texture2D> picture) {
  Engine::Image* image = icon.Get();
  if (!image) return;
  // Taken before the move below, which may leave `picture` empty; testing it afterwards could hide
  // an icon that was just set.
  const bool show = picture != nullptr;
  if (show) image->SetSprite(std::move(picture));
  // Without a picture the old sprite stays on the hidden image.
  image->GetNode().SetActive(show);
}

void Toast::SetBackgroundColor(glm::vec4 color) {
  if (Engine::Image* image = panel.Get()) image->SetColor(color);
}

void Toast::SetFontColor(glm::vec4 color) {
  if (Engine::Text* text = label.Get()) text->SetColor(color);
}

void Toast::SetIconColor(glm::vec4 color) {
  if (Engine::Image* image = icon.Get()) image->SetColor(color);
}

void Toast::SetFont(const std::string& font) {
  if (Engine::Text* text = label.Get()) text->SetFont(font);
}

float Toast::Alpha() const {
  const Engine::CanvasGroup* group = canvasGroup.Get();
  // A toast without a group reads as fully transparent.
  return group ? group->Alpha() : 0.0f;
}

bool Toast::SetAlpha(float alpha, float time, std::function<void()> onComplete) {
  Engine::CanvasGroup* group = canvasGroup.Get();
  if (!group) return false;
  auto weakGroup = canvasGroup;
  Engine::Tween* tween = nullptr;
  if (time <= 0.0f) {
    // The jump is immediate; the tween only carries the completion to the
    // next tween update. It sets nothing, so an older zero-time fade that
    // completes after a newer one cannot put back its own alpha.
    group->SetAlpha(alpha);
    tween = &GetWorld().Tweens().Float(0.0f, 1.0f, 0.0, [](float) {});
  } else {
    // Starts from the alpha of this moment: a fade to 0 begun at 0.4 runs from 0.4 to 0 and still
    // takes the full `time`.
    tween = &GetWorld().Tweens().Float(group->Alpha(), alpha, time, [weakGroup](float value) {
      if (Engine::CanvasGroup* g = weakGroup.Get()) g->SetAlpha(value);
    });
  }
  // Ties the tween to the toast, so one destroyed in mid-fade takes its pending completion with
  // it.
  tween->SetTarget(Anchor().Flag());
  // An empty function is not installed, since calling one would throw.
  if (onComplete) tween->OnComplete(std::move(onComplete));
  return true;
}

}  // namespace Mirvel::UI
