// ContentOnlyVisibleInEditMode: authoring aids (markers, outlines, notes)
// that only a Creator sees, and only while the edit toolbar shows. It hides
// the renderers and UI graphics of its subtree and its direct children,
// as they were when it woke (and again at each persona change); for every
// other persona they stay hidden, edit mode or not. The toolbar reports
// only its showing, so the hiding is noticed on the next frame.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <vector>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Graphic;
class Renderer;
}  // namespace Mirvel::Engine

namespace Mirvel::Content {

class ContentOnlyVisibleInEditMode : public Engine::Component {
 public:
  ContentOnlyVisibleInEditMode() = default;
  ContentOnlyVisibleInEditMode(const ContentOnlyVisibleInEditMode& other) : Engine::Component(other) {}

  bool IsShowing() const { return visible_; }

 protected:
  void Awake() override { Decide(); }
  void OnDestroy() override;

 private:
  void Decide();
  void Apply(bool visible);

  std::vector<Engine::WeakPtr<Engine::Renderer>> renderers_;
  std::vector<Engine::WeakPtr<Engine::Graphic>> graphics_;
  std::vector<Engine::WeakPtr<Engine::Node>> children_;
  bool creator_ = false;
  bool visible_ = false;
  Engine::EventToken toolbarToken_;
  Engine::EventToken hiddenToken_;
  Engine::EventToken personaToken_;
};

}  // namespace Mirvel::Content
