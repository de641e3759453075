// TagCardBehaviour: one chip of a station row that says what kind of
// station it is (on site or home mode): an icon and a label, sized to the
// label plus padding. A changed size marks the parent flow layout dirty so
// the cards flow again.
// Our engine has no immediate-mode pass; the size is checked once a frame
// after the updates (and at once by UpdateCardSize).
// Owner: its node (instantiated by a TagCardManager). Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>

#include "data/TourEnums.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/RectOffset.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Image;
class RectTransform;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class FlexibleGridLayoutGroup;
class IconRepository;
class ProceduralImage;

class TagCardBehaviour : public Engine::Component {
 public:
  // A size differing by no more than this counts as unchanged.
  static constexpr float kSizeTolerance = 0.01f;

  Data::Tag tag = Data::Tag::OnSite;
  Engine::WeakPtr<Engine::Text> tagCardLabel;
  Engine::WeakPtr<Engine::Image> tagIcon;
  Engine::WeakPtr<ProceduralImage> tagCardOutline;  // scene data; never touched here
  Engine::RectOffset padding;
  // The icons; the built-in repository when unset.
  std::shared_ptr<IconRepository> iconRepository;

  // Stores the tag, shows its icon and its label.
  void SetCard(Data::Tag cardTag);
  // The translation of the tag's title term, else the tag's name spelt out.
  void SetCardLabel(Data::Tag stationTag);
  // A blank before every upper-case letter, then trimmed: "HomeMode" reads "Home Mode".
  static std::string ToFormattedText(const std::string& text);
  // Fits the card to the label's preferred size plus padding.
  void UpdateCardSize();

 protected:
  void Awake() override;
  void LateUpdate() override { UpdateCardSize(); }

 private:
  void MarkLayoutDirty();

  Engine::WeakPtr<Engine::RectTransform> _rectTransform;
  Engine::WeakPtr<FlexibleGridLayoutGroup> _flexibleGridLayoutGroup;
  Engine::ScheduleHandle pendingDirty_;
};

}  // namespace Mirvel::UI
