// Input and scrolling components:
// - CustomTextInputField: a text field inside a scroll view that takes the
//   focus only on a tap (the list hardly moving), so drags over it scroll.
// - HorizontalScrollMenu: a strip of pages dragged sideways that centres and
//   highlights the selected page. SelectPageItem with an index outside the
//   pages refuses (false) and logs an error naming the index.
// - PassScrollEventToParentScrollRect: hands cross-direction drags from a
//   scroll view to an outer scroll view or page swiper.
// - PassInputScrollEvent: hands drags on an input element to its scroll view
//   (and the drag handlers beside it), else to the bottom sheet.
// Thread rules: main thread only.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/IEventSystemHandler.h"
#include "engine/InputField.h"

namespace Mirvel::Engine {
class CanvasGroup;
class PageSwiper;
class ScrollRect;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class PoiPanelLayoutController;

class CustomTextInputField : public Engine::InputField {
 public:
  static constexpr float kStillVelocity = 0.05f;
  Engine::WeakPtr<Engine::ScrollRect> parentScrollRect;

  void OnPointerDown(Engine::PointerEventData& data) override;
  void OnPointerUp(Engine::PointerEventData& data) override;
  void OnBeginDrag(Engine::PointerEventData& data) override;
  void OnEndDrag(Engine::PointerEventData& data) override;

 protected:
  void Start() override;
};

class HorizontalScrollMenu : public Engine::Component {
 public:
  struct Page {
    Engine::WeakPtr<Engine::CanvasGroup> _canvasGroup;
    std::shared_ptr<Engine::Event<>> onDeselectEvent = std::make_shared<Engine::Event<>>();
    std::shared_ptr<Engine::Event<>> onSelectEvent = std::make_shared<Engine::Event<>>();
    Engine::WeakPtr<Engine::Node> selectionTransform;
    void SetAlpha(float alpha);
  };
  static constexpr float kTapPixels = 5.0f;
  static constexpr float kCentreSeconds = 0.25f;

  bool _isTweening = false;
  glm::vec2 _lastMousePosition{0.0f};
  glm::vec2 _startingMousePosition{0.0f};
  int currentlySelectedPage = -1;
  Engine::Event<> OnPageChanged;
  float deselectedOpacity = 0.5f;
  std::vector<Page> pages;
  bool runDeselectEventAtStart = false;
  bool enableScrolling = false;

  void OnFingerDown(glm::vec2 position);
  void OnFingerDrag(glm::vec2 position);
  // -1: the page under a tap, else the one nearest the screen's centre.
  bool SelectPageItem(int index = -1);

 protected:
  void Start() override;
};

class PassScrollEventToParentScrollRect : public Engine::Component,
                                          public Engine::IBeginDragHandler,
                                          public Engine::IDragHandler,
                                          public Engine::IEndDragHandler {
 public:
  Engine::WeakPtr<Engine::ScrollRect> otherScrollRect;
  Engine::WeakPtr<Engine::PageSwiper> otherPageSwiper;
  bool searchForPageSwiperUpHierarchy = false;
  Engine::WeakPtr<Engine::ScrollRect> _myScrollRect;
  bool scrollOther = false;
  bool scrollOtherHorizontally = false;

  void OnBeginDrag(Engine::PointerEventData& data) override;
  void OnDrag(Engine::PointerEventData& data) override;
  void OnEndDrag(Engine::PointerEventData& data) override;

 protected:
  void Awake() override;

 private:
  template <class Fn>
  void PassOn(Engine::PointerEventData& data, Fn fn);
};

class PassInputScrollEvent : public Engine::Component,
                             public Engine::IBeginDragHandler,
                             public Engine::IDragHandler,
                             public Engine::IEndDragHandler {
 public:
  Engine::WeakPtr<Engine::ScrollRect> parentScrollRect;
  Engine::WeakPtr<PoiPanelLayoutController> poiPanelLayoutController;

  void OnBeginDrag(Engine::PointerEventData& data) override;
  void OnDrag(Engine::PointerEventData& data) override;
  void OnEndDrag(Engine::PointerEventData& data) override;

 protected:
  void Start() override;

 private:
  template <class H>
  void Pass(Engine::PointerEventData& data, void (H::*method)(Engine::PointerEventData&));
};

}  // namespace Mirvel::UI
