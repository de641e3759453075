// ScreenPicture: what the phone's screen shows, for the `mirvel` host's
// screen pictures, screen dumps and visibility checks: the UI's drawn
// elements in the order the UI draws them (root canvases by sort order, then
// scene order, then hierarchy, a parent before its children), each with its
// screen rectangle, its opacity and its clip (a scroll view's viewport), and
// a picture of them over the AR view (the software renderer's view of the AR
// camera over the camera image, with the camera-image look) when AR is on,
// else over a plain dark background (the map's 3D view is not drawn).
// World-space canvases are left out, as the touch check leaves them out.
//
// Images show their sprite cut to the drawn part (preserveAspect, fill
// amount) and tinted by their colour; raw images their texture's UV
// rectangle; texts their shown lines in a real font (ScreenFont). Canvas
// groups' alpha and graphics' renderer alpha fade what is under them. Sliced
// and tiled images are stretched (sprites carry no borders here).
//
// Pure over the world at the call; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/PixelSpan.h"

namespace Mirvel::Engine {
class Graphic;
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::App {

struct ScreenElement {
  Engine::Node* node = nullptr;
  Engine::Graphic* graphic = nullptr;
  int order = 0;                        // drawing order, 0 first
  std::array<glm::vec2, 4> corners{};   // screen pixels: bottom-left, top-left, top-right, bottom-right
  glm::vec4 clip{};                     // min x, min y, max x, max y of what may show (screen pixels)
  float opacity = 1;                    // colour alpha x renderer alpha x canvas groups
  int depth = 0;                        // below its root canvas
  // The part of the element that is on screen and inside its clip (min xy, max zw); empty when none.
  glm::vec4 ShownRect() const;
  bool Drawn() const;  // on screen, not see-through, showing something
};

// Every element of the active screen-space canvases in drawing order.
std::vector<ScreenElement> ScreenElements(Engine::World& world);

struct Picture {
  int width = 0, height = 0;
  std::vector<Engine::Color32> pixels;  // bottom row first
};

// The screen as the phone shows it (screen size).
Picture RenderScreen(Engine::World& world);

// The visible UI tree, one line per node that shows something or holds
// such nodes, indented by depth: name, text, screen rectangle, pressable.
std::vector<std::string> DumpScreen(Engine::World& world);

// Whether the UI element named `name` (or a text showing it or its
// translation) or the scene object of that name is on screen, drawn and not
// covered: nothing that takes touches lies over its middle. Empty when
// visible, else what was found.
std::optional<std::string> NotVisible(Engine::World& world, const std::string& name);

// Two pictures compared as the reference pictures of walks are: a pixel
// differs when a channel differs by more than kPixelTolerance, and the
// pictures match while at most kDifferingShare of the pixels differ.
struct PictureDifference {
  static constexpr int kPixelTolerance = 40;
  static constexpr double kDifferingShare = 0.005;
  bool sameSize = false;
  long differing = 0;
  long total = 0;
  int largest = 0;  // the largest channel difference
  bool Matches() const { return sameSize && static_cast<double>(differing) <= kDifferingShare * static_cast<double>(total); }
  std::string Text() const;
};
PictureDifference ComparePictures(const Picture& a, const Picture& b);

}  // namespace Mirvel::App
