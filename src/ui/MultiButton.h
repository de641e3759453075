// MultiButton: a button with several faces (sprite, text, event) that cycles
// through them on click, coloured active or inactive; MultiButtonGroup keeps
// at most one of its buttons active. SetButtonFace with an index outside the
// faces changes nothing, logs an error naming the index and returns false.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"

namespace Mirvel::Engine {
class Button;
class Image;
class Text;
class Texture2D;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

struct ButtonInfo {
  std::shared_ptr<Engine::Texture2D> image;
  std::string buttonText;
  // Raised with true when the face is activated, false when it is left.
  std::shared_ptr<Engine::Event<bool>> buttonOnClick = std::make_shared<Engine::Event<bool>>();
};

class MultiButton : public Engine::Component {
 public:
  std::vector<ButtonInfo> buttonFaces;
  glm::vec4 activeColor{1, 1, 1, 1};
  glm::vec4 inactiveColor{0.5f, 0.5f, 0.5f, 1};
  bool startActive = false;
  bool cycleFacesOnClick = true;
  bool deactivateAfterLastFace = false;
  bool callButtonActionOnChangeFromCode = true;
  Engine::WeakPtr<Engine::Button> button;
  Engine::WeakPtr<Engine::Image> image;
  Engine::WeakPtr<Engine::Text> buttonText;
  int currentFace = 0;
  bool isButtonActive = false;

  bool SetButtonFace(int index);
  void SetActive(bool active);
  void SetInteractable(bool interactable, bool setActive);
  void Reset();
  // What a click on the button does (also bound to it when it starts).
  void OnClick();

 protected:
  void Awake() override;
  void Start() override;
  void OnEnable() override;

 private:
  void UnsetButtonFace(int index);
  void SetNextButtonFace();
};

class MultiButtonGroup : public Engine::Component {
 public:
  std::vector<Engine::WeakPtr<MultiButton>> buttonGroup;

 protected:
  void Start() override;
};

}  // namespace Mirvel::UI
