/*
 * Fills a card with an icon and a label and tells the flow layout above when the cards need
 * placing again. SetCard writes both and asks for a layout pass in the next frame; until then
 * UpdateCardSize, run in the late update, has fitted the rectangle to the new text. A size change
 * reported by the rectangle leads to MarkLayoutDirty as well.
 */
#include "ui/TagCardBehaviour.h"

#include <cctype>
#include <cmath>

#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/FlexibleGridLayoutGroup.h"
#include "ui/IconRepository.h"

namespace Mirvel::UI {

namespace {

const char* TitleTermOf(Data::Tag tag) {
  switch (tag) {
    case Data::Tag::HomeMode: return "HomeMode.Title";
    case Data::Tag::OnSite: return "OnSiteMode.Title";
  }
  // A tag without a case has no title term; SetCardLabel then falls back to the tag's name, as it
  // does for an empty translation.
  return nullptr;
}

General::Icon IconOf(Data::Tag tag) {
  switch (tag) {
    case Data::Tag::HomeMode: return General::Icon::NoARStation;
    case Data::Tag::OnSite: return General::Icon::ArStation;
  }
  return General::Icon::None;
}

}  // namespace

void TagCardBehaviour::Awake() {
  if (auto* grid = GetNode().GetComponentInParent<FlexibleGridLayoutGroup>(true))
    _flexibleGridLayoutGroup = grid->Weak<FlexibleGridLayoutGroup>();
  if (auto* rect = GetNode().GetComponent<Engine::RectTransform>()) {
    _rectTransform = rect->Weak<Engine::RectTransform>();
    auto self = Weak<TagCardBehaviour>();
    // The handler reaches the card through a weak pointer, so a change reported after the card is
    // gone does nothing.
    Own(rect->OnDimensionsChanged.Subscribe([self] {
      if (auto* s = self.Get()) s->MarkLayoutDirty();
    }));
  }
}

void TagCardBehaviour::MarkLayoutDirty() {
  // Searched again when no grid is held, since the card may have come under one after Awake. With
  // no grid above, the call has no effect.
  if (!_flexibleGridLayoutGroup.Get())
    if (auto* grid = GetNode().GetComponentInParent<FlexibleGridLayoutGroup>(true))
      _flexibleGridLayoutGroup = grid->Weak<FlexibleGridLayoutGroup>();
  if (auto* grid = _flexibleGridLayoutGroup.Get()) grid->SetDirty();
}

void TagCardBehaviour::SetCard(Data::Tag cardTag) {
  tag = cardTag;
  if (auto* icon = tagIcon.Get()) {
    auto repository = iconRepository ? iconRepository : IconRepository::Default();
    icon->SetSprite(repository->GetIcon(IconOf(cardTag)));
  }
  SetCardLabel(cardTag);
}

void TagCardBehaviour::SetCardLabel(Data::Tag stationTag) {
  std::string label;
  if (const char* term = TitleTermOf(stationTag))
    label = Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrEmpty(term);
  if (label.empty()) label = ToFormattedText(Data::TagName(stationTag));
  if (auto* text = tagCardLabel.Get()) text->SetText(label);
  // The label's new width reaches the card's rectangle only in this frame's
  // late update; the flow has to wait for it.
  GetWorld().GetScheduler().Abort(pendingDirty_);
  auto self = Weak<TagCardBehaviour>();
  pendingDirty_ = GetWorld().GetScheduler().NextFrame(
      [self] {
        if (auto* s = self.Get()) s->MarkLayoutDirty();
      },
      Anchor().Flag());
}

// Works letter by letter, so a run of capitals is split too: "ARMode" becomes " A R Mode" and,
// trimmed, "A R Mode".
std::string TagCardBehaviour::ToFormattedText(const std::string& text) {
  std::string spaced;
  // The longest result has a blank before each character, which is twice the length.
  spaced.reserve(text.size() * 2);
  for (char c : text) {
    // The cast is needed because isupper is undefined for negative char values, which bytes beyond
    // ASCII can have.
    if (std::isupper(static_cast<unsigned char>(c))) spaced.push_back(' ');
    spaced.push_back(c);
  }
  const auto first = spaced.find_first_not_of(' ');
  // Empty or all-blank text ends here; substr would throw with npos as its start.
  if (first == std::string::npos) return {};
  const auto last = spaced.find_last_not_of(' ');
  return spaced.substr(first, last - first + 1);
}

void TagCardBehaviour::UpdateCardSize() {
  auto* rect = _rectTransform.Get();
  auto* label = tagCardLabel.Get();
  if (!rect || !label) return;
  const glm::vec2 wanted{label->PreferredWidth() + static_cast<float>(padding.left + padding.right),
                         label->PreferredHeight() + static_cast<float>(padding.top + padding.bottom)};
  const glm::vec2 size = rect->Rect().Size();
  // Runs every frame, so an unchanged card must leave the rectangle alone. A label 80 wide with 12
  // of padding on each side wants 104; a card at 104.005 is within the tolerance and stays as it
  // is.
  if (std::abs(size.x - wanted.x) <= kSizeTolerance && std::abs(size.y - wanted.y) <= kSizeTolerance) return;
  rect->SetSizeWithCurrentAnchors(0, wanted.x);
  rect->SetSizeWithCurrentAnchors(1, wanted.y);
}

}  // namespace Mirvel::UI
