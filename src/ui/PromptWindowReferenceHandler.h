// PromptWindowReferenceHandler: the parts of one prompt window, as the scene
// lays them out: the blocking mask behind it, the button slots, icon, text
// fields, the value fields buttons can bring up, containers and bullet
// rows. It sits on the window's content object; the prompt takes the first
// one among its descendants when it wakes. Every part may be missing: a
// prompt skips what its window lacks.
//
// Build() lays out the built-in window (what a prompt uses when its scene
// gives none). Owner: its node. Thread rules: main thread only.
#pragma once

#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Dropdown;
class InputField;
class Node;
class RectTransform;
class Text;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class DatePicker;
class HelpScreenSwipeController;
class IconRepository;

class PromptWindowReferenceHandler : public Engine::Component {
 public:
  struct BulletPoint {
    Engine::WeakPtr<Engine::Node> _rowObject;
    Engine::WeakPtr<Engine::Text> _text;
  };

  static constexpr int kDefaultButtonSlots = 3;
  static constexpr int kDefaultBulletRows = 5;

  Engine::WeakPtr<Engine::Node> blockingMask;
  Engine::WeakPtr<Engine::Node> buttonParent;
  // Slot nodes, each with a Button and a Text label among its descendants.
  std::vector<Engine::WeakPtr<Engine::Node>> buttons;
  Engine::WeakPtr<Engine::Node> iconObject;  // carries an Image
  Engine::WeakPtr<Engine::InputField> inputField;
  Engine::WeakPtr<DatePicker> datePickerField;
  Engine::WeakPtr<Engine::Dropdown> dropdownField;  // its parent is shown and hidden
  Engine::WeakPtr<Engine::Text> titleText;
  Engine::WeakPtr<Engine::Text> messageText;
  Engine::WeakPtr<Engine::RectTransform> ContentRectTransform;
  std::shared_ptr<const IconRepository> iconRepository;
  Engine::WeakPtr<Engine::Node> singleScreenContainer;
  Engine::WeakPtr<Engine::Node> swipeScreenContainer;
  Engine::WeakPtr<HelpScreenSwipeController> swipeController;
  Engine::WeakPtr<Engine::Node> imageContainer;  // its first Image shows the prompt picture
  std::vector<BulletPoint> bulletPoints;

  // Lays out the built-in window under `window`: a blocking mask and a
  // content object carrying the handler, with `buttonSlots` slots and
  // `bulletRows` bullet rows, the built-in icons and a themed panel. The
  // swipe layout is left to windows that show pages. Returns the handler.
  static PromptWindowReferenceHandler* Build(Engine::World& world, Engine::Node& window,
                                             int buttonSlots = kDefaultButtonSlots,
                                             int bulletRows = kDefaultBulletRows);
};

}  // namespace Mirvel::UI
