// PullToRefresh: pulling a list down past pullDownThreshold and letting go
// reloads it, on the asset list only: the content sources reload their file
// lists and the catalog is rebuilt. On the station and scene lists a pull
// only shows and hides the hint.
//
// Owner: a component on the list's page; it becomes the list's scrolled
// callback when it first wakes. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Editor {

class AbstractOrganizer;

class PullToRefresh : public Engine::Component {
 public:
  bool _dragging = false;
  bool _pullToRefresh = false;
  float pullDownThreshold = 150.0f;
  Engine::WeakPtr<Engine::Node> releaseToRefreshHint;
  // Found among the parents when not set.
  Engine::WeakPtr<AbstractOrganizer> organizer;

  // The list was asked to scroll to `position` (negative: pulled past the top).
  void ScrollerScrolled(float position);
  void OnBeginDrag();
  void OnEndDrag();

 protected:
  void Awake() override;
};

}  // namespace Mirvel::Editor
