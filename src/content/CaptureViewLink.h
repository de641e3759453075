// CaptureViewLink: the capture view (the photo and video screen) as content
// components see it. The app registers its view controller per world, so
// content that draws controls on screen can hide them while the visitor
// takes a photo or a video, without content knowing the screens above it.
// Thread rules: main thread only.
#pragma once

#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}
namespace Mirvel::UI {
class AbstractViewController;
}

namespace Mirvel::Content {

struct CaptureViewLink {
  // Replaces the world's capture view; an empty handle clears it.
  static void Register(Engine::World& world, Engine::WeakPtr<UI::AbstractViewController> view);
  // The registered view; none when there is none or it is gone.
  static UI::AbstractViewController* Of(Engine::World& world);
};

}  // namespace Mirvel::Content
