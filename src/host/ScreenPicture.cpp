/*
 * Turns the world's UI into a flat list of elements in drawing order, and from it paints a
 * picture, writes a text outline or tells why something cannot be seen. WalkScreen gathers the
 * list afresh for each call, with screen corners, clip and opacity already worked out.
 * RenderScreen lays the elements over the AR view, if that is on, through DrawQuad and DrawText.
 * NotVisible adds a touch test to find what covers an element. Rectangles held in a glm::vec4 are
 * left, bottom, right, top, with y going up.
 */
#include "host/ScreenPicture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "host/ScreenFont.h"
#include "host/VisitorRoad.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Graphic.h"
#include "engine/Image.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/RectTransform.h"
#include "engine/RectTransformUtility.h"
#include "engine/Screen.h"
#include "engine/ScrollRect.h"
#include "engine/Selectable.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"
#include "engine/TextMetric.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "platform/ar/ARCameraImage.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/render/ModelPreview.h"
#include "platform/render/SoftwareRenderer.h"

namespace Mirvel::App {

namespace {

// What a screen picture shows where nothing is drawn: the map view and
// other 3D views than AR are not drawn.
constexpr Engine::Color32 kNoView{24, 24, 28, 255};

// One node met on the walk. Parents are stored before their children, so a parent's index is lower
// than its child's, and DumpScreen depends on that.
struct Visit {
  Engine::Node* node = nullptr;
  int depth = 0;
  int parent = -1;  // index into the visits
  std::vector<int> elements;
};

struct Walker {
  Engine::World& world;
  glm::vec2 screen;
  std::set<const Engine::Node*> viewports;
  std::vector<ScreenElement> elements;
  std::vector<Visit> visits;

  // Goes depth first in drawing order: a node's own graphics, then its children. Opacity and clip
  // are passed by value, so what a node changes reaches its subtree and not its siblings. A group
  // at 0.5 inside another at 0.5 leaves its graphics 0.25.
  void Walk(Engine::Node& node, int depth, int parent, float opacity, glm::vec4 clip, bool isRoot) {
    if (!node.ActiveInHierarchy()) return;
    if (!isRoot)
      if (auto* nested = node.GetComponent<Engine::Canvas>(); nested && !nested->Enabled()) return;
    if (auto* group = node.GetComponent<Engine::CanvasGroup>(); group && group->Enabled()) opacity *= group->Alpha();
    const int me = static_cast<int>(visits.size());
    visits.push_back({&node, depth, parent, {}});
    for (Engine::Graphic* g : node.GetComponents<Engine::Graphic>()) {
      if (!g->IsActiveAndEnabled()) continue;
      Engine::RectTransform* rt = g->GetRectTransform();
      if (!rt) continue;
      ScreenElement e;
      e.node = &node;
      e.graphic = g;
      // Equals the element's index in `elements`, as a graphic dropped further down is not pushed
      // and uses up no number.
      e.order = static_cast<int>(elements.size());
      e.depth = depth;
      e.clip = clip;
      e.opacity = g->Alpha() * g->RendererAlpha() * opacity;
      const auto corners = rt->GetWorldCorners();
      bool mapped = true;
      for (int i = 0; i < 4; ++i)
        mapped = Engine::RectTransformUtility::WorldToScreenPoint(node, corners[static_cast<std::size_t>(i)],
                                                                  e.corners[static_cast<std::size_t>(i)]) && mapped;
      if (!mapped) continue;
      visits[static_cast<std::size_t>(me)].elements.push_back(e.order);
      elements.push_back(e);
    }
    // Done after the node's own graphics, so a viewport cuts its content but not its own
    // background.
    if (viewports.count(&node)) {
      // A scroll view shows its content only inside its viewport.
      if (auto* rt = node.GetComponent<Engine::RectTransform>()) {
        const auto corners = rt->GetWorldCorners();
        // Starts inside out. If no corner can be mapped, the clip below comes out empty and the
        // content is hidden.
        glm::vec2 lo(1e9f), hi(-1e9f);
        for (const glm::vec3& c : corners) {
          glm::vec2 s;
          if (!Engine::RectTransformUtility::WorldToScreenPoint(node, c, s)) continue;
          lo = glm::min(lo, s);
          hi = glm::max(hi, s);
        }
        clip = {std::max(clip.x, lo.x), std::max(clip.y, lo.y), std::min(clip.z, hi.x), std::min(clip.w, hi.y)};
      }
    }
    for (Engine::Node* child : node.Children()) Walk(*child, depth + 1, me, opacity, clip, false);
  }
};

// Collects the viewports first, because Walk looks them up as it passes each node, then walks the
// root canvases from the lowest to the highest.
Walker WalkScreen(Engine::World& world) {
  const Engine::Screen& s = Engine::Screen::Of(world);
  Walker w{world, glm::vec2(s.Width(), s.Height()), {}, {}, {}};
  for (Engine::ScrollRect* scroll : world.FindComponents<Engine::ScrollRect>())
    if (scroll->IsActiveAndEnabled())
      if (Engine::RectTransform* view = scroll->ViewRect()) w.viewports.insert(&view->GetNode());
  struct Root {
    Engine::Canvas* canvas;
    int sequence;
  };
  std::vector<Root> roots;
  int sequence = 0;
  for (Engine::Canvas* canvas : world.FindComponents<Engine::Canvas>()) {
    Engine::Node& node = canvas->GetNode();
    // A canvas below another is reached by its root's walk; taking it here too would list its
    // elements twice.
    if (node.Parent() && node.Parent()->GetComponentInParent<Engine::Canvas>(true)) continue;
    if (!canvas->IsActiveAndEnabled() || canvas->renderMode == Engine::CanvasRenderMode::WorldSpace) continue;
    roots.push_back({canvas, sequence++});
  }
  // The touch check's order, lowest first: sort order, then scene order.
  std::stable_sort(roots.begin(), roots.end(),
                   [](const Root& a, const Root& b) { return a.canvas->SortOrder() < b.canvas->SortOrder(); });
  const glm::vec4 whole(0, 0, w.screen.x, w.screen.y);
  for (const Root& r : roots) w.Walk(r.canvas->GetNode(), 0, -1, 1.0f, whole, true);
  return w;
}

// Local fractions (0..1 across, 0..1 up) of a screen point in the element's quad.
bool LocalFraction(const ScreenElement& e, glm::vec2 p, glm::vec2& uv) {
  const glm::vec2 o = e.corners[0];
  const glm::vec2 ex = e.corners[3] - o;
  const glm::vec2 ey = e.corners[1] - o;
  const float det = ex.x * ey.y - ex.y * ey.x;
  if (std::abs(det) < 1e-6f) return false;
  const glm::vec2 d = p - o;
  // Solves p = o + u * ex + v * ey, which also holds for a turned quad. For a quad 200 wide and
  // 100 high, a point 50 right and 25 up from corner 0 gives det 20000, u = 5000 / 20000 = 0.25
  // and v = 5000 / 20000 = 0.25.
  uv = {(d.x * ey.y - d.y * ey.x) / det, (ex.x * d.y - ex.y * d.x) / det};
  // The upper ends are left out, so a pixel on the edge two quads share belongs to one of them.
  return uv.x >= 0 && uv.x < 1 && uv.y >= 0 && uv.y < 1;
}

glm::vec4 Bounds(const ScreenElement& e) {
  glm::vec2 lo = e.corners[0], hi = e.corners[0];
  for (const glm::vec2& c : e.corners) {
    lo = glm::min(lo, c);
    hi = glm::max(hi, c);
  }
  return {lo, hi};
}

glm::vec4 Intersect(glm::vec4 a, glm::vec4 b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
}

bool Empty(glm::vec4 r) { return r.z <= r.x || r.w <= r.y; }

class Canvas32 {
 public:
  explicit Canvas32(Picture& p) : p_(p) {}
  // Lays a colour over the pixel by its alpha and leaves the pixel opaque. Points outside the
  // picture are ignored. White at alpha 0.5 over a channel of 100 gives 127.5 + 50 = 177.5, stored
  // as 178.
  void Blend(int x, int y, glm::vec4 c) {
    if (x < 0 || y < 0 || x >= p_.width || y >= p_.height || c.a <= 0.0f) return;
    Engine::Color32& d = p_.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p_.width) + x];
    const float a = std::min(1.0f, c.a);
    auto mix = [a](std::uint8_t dst, float src) {
      return static_cast<std::uint8_t>(std::lround(std::clamp(src * a * 255.0f + dst * (1.0f - a), 0.0f, 255.0f)));
    };
    d = {mix(d.r, c.r), mix(d.g, c.g), mix(d.b, c.b), 255};
  }

 private:
  Picture& p_;
};

bool InsideFill(const Engine::Image& image, glm::vec2 uv) {
  if (image.Type() != Engine::ImageType::Filled) return true;
  const float fill = std::clamp(image.FillAmount(), 0.0f, 1.0f);
  switch (image.GetFillMethod()) {
    case Engine::FillMethod::Horizontal: return image.fillOrigin == 1 ? uv.x >= 1.0f - fill : uv.x < fill;
    case Engine::FillMethod::Vertical: return image.fillOrigin == 1 ? uv.y >= 1.0f - fill : uv.y < fill;
    default: {
      // Round from the origin's side (0 bottom, 1 right, 2 top, 3 left of the middle).
      const glm::vec2 d = uv - glm::vec2(0.5f);
      const float start[4] = {-1.5707964f, 0.0f, 1.5707964f, 3.1415927f};
      float a = std::atan2(d.y, d.x) - start[std::clamp(image.fillOrigin, 0, 3)];
      if (image.fillClockwise) a = -a;
      // Adding two full turns makes the angle positive before fmod, whose result takes the sign of
      // its input. Clockwise from the top, a point straight right of the middle gives 0 - 90 = -90
      // degrees, turned to 90, a share of 0.25, so it shows once the fill passes a quarter.
      a = std::fmod(a + 12.566371f, 6.2831853f) / 6.2831853f;
      return a <= fill;
    }
  }
}

void DrawQuad(Picture& out, const ScreenElement& e) {
  const auto* image = dynamic_cast<const Engine::Image*>(e.graphic);
  const auto* raw = dynamic_cast<const Engine::RawImage*>(e.graphic);
  // An image without a sprite or texture has null here and is painted as plain white times its
  // tint.
  const Engine::Texture2D* texture = image ? image->Sprite().get() : raw ? raw->Texture().get() : nullptr;
  if (!image && !raw) return;
  // The drawn part of the rectangle, as fractions of it (preserveAspect).
  glm::vec4 part(0, 0, 1, 1);
  if (image) {
    const Engine::Rect own = e.graphic->GetRectTransform()->Rect();
    const Engine::Rect drawn = image->DrawnRect();
    // For a rectangle 200 wide whose image is drawn 100 wide in the middle, the part runs from
    // 0.25 to 0.75 across.
    if (own.width > 0 && own.height > 0)
      part = {(drawn.x - own.x) / own.width, (drawn.y - own.y) / own.height, (drawn.x + drawn.width - own.x) / own.width,
              (drawn.y + drawn.height - own.y) / own.height};
  }
  const glm::vec4 box = Intersect(Intersect(Bounds(e), e.clip), glm::vec4(0, 0, out.width, out.height));
  if (Empty(box)) return;
  // Red, green and blue come from here. The alpha comes from e.opacity, which the walk built from
  // the graphic, its renderer and the groups above it.
  const glm::vec4 tint = e.graphic->Color();
  Canvas32 canvas(out);
  for (int y = static_cast<int>(std::floor(box.y)); y < static_cast<int>(std::ceil(box.w)); ++y)
    for (int x = static_cast<int>(std::floor(box.x)); x < static_cast<int>(std::ceil(box.z)); ++x) {
      glm::vec2 uv;
      if (!LocalFraction(e, {x + 0.5f, y + 0.5f}, uv)) continue;
      // Also passes over every pixel when the part has no width or height, so the division below
      // does not meet a zero.
      if (uv.x < part.x || uv.x >= part.z || uv.y < part.y || uv.y >= part.w) continue;
      glm::vec2 st = (uv - glm::vec2(part.x, part.y)) / glm::vec2(part.z - part.x, part.w - part.y);
      if (image && !InsideFill(*image, st)) continue;
      if (raw) {
        const Engine::Rect r = raw->UvRect();
        st = glm::vec2(r.x, r.y) + st * glm::vec2(r.width, r.height);
      }
      const glm::vec4 sample = texture ? Platform::Render::SampleBilinear(*texture, st) : glm::vec4(1.0f);
      canvas.Blend(x, y, {glm::vec3(sample) * glm::vec3(tint), sample.a * e.opacity});
    }
}

void DrawText(Picture& out, const ScreenElement& e) {
  const auto* text = dynamic_cast<const Engine::Text*>(e.graphic);
  ScreenFont& font = ScreenFont::Shared();
  if (!text || !font.Loaded()) return;
  const Engine::Rect own = text->GetRectTransform()->Rect();
  const glm::vec2 o = e.corners[0];
  const glm::vec2 ex = e.corners[3] - o;
  const glm::vec2 ey = e.corners[1] - o;
  const float width = glm::length(ex), height = glm::length(ey);
  if (own.height <= 0 || width <= 0 || height <= 0) return;
  const float scale = height / own.height;  // pixels per canvas unit
  const float size = text->ShownFontSize() * scale;
  if (size < 1.0f) return;
  const bool bold = (static_cast<std::uint32_t>(text->FontStyle()) & static_cast<std::uint32_t>(Engine::FontStyles::Bold)) != 0;
  const float lineHeight = Engine::TextMetric::kLineHeight * size * text->LineSpacing();
  const std::vector<std::string> lines = text->VisibleLines();
  const float block = lineHeight * static_cast<float>(lines.size());
  // Alignment runs row by row: 5 gives row 1 and column 2, middle right.
  const int anchor = static_cast<int>(text->Alignment());
  const int row = anchor / 3, column = anchor % 3;  // upper, middle, lower; left, centre, right
  // Measured up from the rectangle's lower edge. With height 100 and a block of 40, upper starts
  // at 100, middle at 70 and lower at 40.
  const float top = row == 0 ? height : row == 1 ? (height + block) / 2.0f : block;
  const float ascent = font.Ascent(bold, size);
  // Unit steps along the rectangle's edges move the pen, so a line follows a turned rectangle
  // while each glyph bitmap stays upright.
  const glm::vec2 across = ex / width, up = ey / height;
  const glm::vec4 clip = Intersect(e.clip, glm::vec4(0, 0, out.width, out.height));
  const glm::vec4 color{glm::vec3(text->Color()), e.opacity};
  Canvas32 canvas(out);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::u32string line = Engine::TextMetric::Decode(lines[i]);
    const float lineWidth = font.Width(bold, line, size);
    float pen = column == 0 ? 0.0f : column == 1 ? (width - lineWidth) / 2.0f : width - lineWidth;
    // The spare line height is split above and below: with line height 24 and size 20, the ascent
    // starts 2 below the line's top.
    const float baseline = top - static_cast<float>(i) * lineHeight - (lineHeight - size) / 2.0f - ascent;
    for (char32_t c : line) {
      const Glyph& g = font.GlyphOf(bold, c, size);
      const glm::vec2 at = o + across * (pen + static_cast<float>(g.left)) + up * (baseline + static_cast<float>(g.top));
      const int x0 = static_cast<int>(std::lround(at.x)), y0 = static_cast<int>(std::lround(at.y));
      for (int gy = 0; gy < g.height; ++gy)
        for (int gx = 0; gx < g.width; ++gx) {
          // Glyph rows are stored from the top while the picture counts y upwards, so row 0 lands
          // just below y0 and later rows go down.
          const int x = x0 + gx, y = y0 - 1 - gy;
          if (x < clip.x || x >= clip.z || y < clip.y || y >= clip.w) continue;
          const float cover = g.coverage[static_cast<std::size_t>(gy) * static_cast<std::size_t>(g.width) + gx] / 255.0f;
          canvas.Blend(x, y, {glm::vec3(color), color.a * cover});
        }
      pen += g.advance;
    }
  }
}

Engine::Camera* ARCameraIfOn(Engine::World& world) {
  auto* ar = world.FindComponent<ARCalibration::ARCalibrationManager>();
  auto* manager = world.FindComponent<Platform::AR::ARCameraManager>();
  if (!ar || !ar->IsAREnabled() || !manager) return nullptr;
  return manager->GetNode().GetComponent<Engine::Camera>();
}

std::string Rounded(float v) { return std::to_string(static_cast<long>(std::lround(v))); }

std::string RectText(glm::vec4 r) {
  return "[" + Rounded(r.x) + ", " + Rounded(r.y) + ", " + Rounded(r.z - r.x) + " x " + Rounded(r.w - r.y) + "]";
}

std::string Shown(const std::string& text, std::size_t most = 60) {
  std::string one;
  for (char c : text) one += c == '\n' ? ' ' : c;
  if (one.size() > most) one = one.substr(0, most) + "...";
  return one;
}

// An empty part would be found in every text, so it matches nothing here.
bool Contains(const std::string& text, const std::string& part) {
  return !part.empty() && text.find(part) != std::string::npos;
}

bool Pressable(const Engine::Node& node) {
  for (Engine::Selectable* s : node.GetComponents<Engine::Selectable>())
    if (s->IsActiveAndEnabled() && s->IsInteractable()) return true;
  return false;
}

bool WithinNode(const Engine::Node* node, const Engine::Node* target) {
  for (; node; node = node->Parent())
    if (node == target) return true;
  return false;
}

}  // namespace

glm::vec4 ScreenElement::ShownRect() const {
  const glm::vec4 r = Intersect(Bounds(*this), clip);
  return Empty(r) ? glm::vec4(0) : r;
}

// At an opacity of 0.004 a blend moves a channel by about one step of 255 at most, so such an
// element counts as not drawn. A text also needs at least one visible line.
bool ScreenElement::Drawn() const {
  if (opacity <= 0.004f || Empty(ShownRect())) return false;
  if (const auto* text = dynamic_cast<const Engine::Text*>(graphic)) return !text->VisibleLines().empty();
  return true;
}

std::vector<ScreenElement> ScreenElements(Engine::World& world) { return WalkScreen(world).elements; }

Picture RenderScreen(Engine::World& world) {
  const Engine::Screen& screen = Engine::Screen::Of(world);
  Picture out;
  out.width = std::max(1, screen.Width());
  out.height = std::max(1, screen.Height());
  out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), kNoView);
  if (Engine::Camera* camera = ARCameraIfOn(world)) {
    const std::shared_ptr<Engine::Texture2D> background = Platform::AR::CameraImageTexture(world);
    Platform::Render::CameraViewPicture view =
        Platform::Render::RenderCameraView(world, *camera, out.width, out.height, background.get());
    // The pixel vector is taken over whole, so its size must match: Blend computes its index from
    // the picture's width.
    if (view.texture && view.texture->Width() == out.width && view.texture->Height() == out.height)
      out.pixels = view.texture->GpuPixels();
  }
  // Each element is blended over the ones before it, so the list's order decides what lies on top.
  for (const ScreenElement& e : ScreenElements(world)) {
    if (!e.Drawn()) continue;
    if (dynamic_cast<const Engine::Text*>(e.graphic))
      DrawText(out, e);
    else
      DrawQuad(out, e);
  }
  return out;
}

// Lists the nodes that draw something or have a descendant that does, two spaces of indent a
// level, as in "Go [10, 20, 200 x 50] pressable".
std::vector<std::string> DumpScreen(Engine::World& world) {
  Walker w = WalkScreen(world);
  std::vector<bool> listed(w.visits.size(), false);
  // Runs backwards so that children are settled before their parents; one pass is then enough to
  // carry a mark from a deep node up to its root.
  for (std::size_t i = w.visits.size(); i-- > 0;) {
    for (int e : w.visits[i].elements)
      if (w.elements[static_cast<std::size_t>(e)].Drawn()) listed[i] = true;
    if (listed[i] && w.visits[i].parent >= 0) listed[static_cast<std::size_t>(w.visits[i].parent)] = true;
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < w.visits.size(); ++i) {
    if (!listed[i]) continue;
    const Visit& v = w.visits[i];
    std::string line(static_cast<std::size_t>(v.depth) * 2, ' ');
    line += v.node->Name();
    glm::vec4 rect(0);
    bool drawn = false;
    for (int index : v.elements) {
      const ScreenElement& e = w.elements[static_cast<std::size_t>(index)];
      if (!e.Drawn()) continue;
      rect = drawn ? glm::vec4(glm::min(glm::vec2(rect), glm::vec2(e.ShownRect())),
                               glm::max(glm::vec2(rect.z, rect.w), glm::vec2(e.ShownRect().z, e.ShownRect().w)))
                   : e.ShownRect();
      drawn = true;
      if (const auto* text = dynamic_cast<const Engine::Text*>(e.graphic))
        line += " \"" + Shown(Engine::TextMetric::StripRichText(text->GetText())) + "\"";
    }
    if (drawn) line += " " + RectText(rect);
    if (Pressable(*v.node)) line += " pressable";
    out.push_back(std::move(line));
  }
  if (out.empty()) out.push_back("(no UI shown)");
  return out;
}

// Looks for the name among UI elements first, by node name, text or translated text, and turns to
// scene objects if no element matches. One visible match is enough to answer none; otherwise the
// first obstacle is reported with the number of others.
std::optional<std::string> NotVisible(Engine::World& world, const std::string& name) {
  const std::vector<ScreenElement> elements = ScreenElements(world);
  const std::string translated = General::ITermTranslator::Translate(name);
  std::map<const Engine::Node*, int> topOrder;  // a node's last-drawn element
  for (const ScreenElement& e : elements) topOrder[e.node] = std::max(topOrder[e.node], e.order);
  std::vector<std::string> found;
  for (const ScreenElement& e : elements) {
    const auto* text = dynamic_cast<const Engine::Text*>(e.graphic);
    const std::string shown = text ? Engine::TextMetric::StripRichText(text->GetText()) : std::string();
    if (e.node->Name() != name && !Contains(shown, name) && !Contains(shown, translated)) continue;
    if (!e.Drawn()) {
      found.push_back(e.node->Name() + (e.opacity <= 0.004f ? " see-through" : " off screen"));
      continue;
    }
    const glm::vec4 r = e.ShownRect();
    const glm::vec2 middle((r.x + r.z) / 2.0f, (r.y + r.w) / 2.0f);
    const TouchReceiver got = WhatReceivesTouch(world, middle);
    // What takes the touch hides the element if it lies outside the element's node and is drawn
    // later. A receiver drawn earlier, such as a button behind its label, does not. Testing count
    // first leaves out receivers without elements and keeps operator[] from adding an entry for
    // them.
    const bool over = got.ui && got.node && !WithinNode(got.node, e.node) && topOrder.count(got.node) &&
                      topOrder[got.node] > e.order;
    if (!over) return std::nullopt;
    found.push_back(e.node->Name() + " under the UI's \"" + got.name + "\"");
  }
  if (!found.empty()) return found.front() + (found.size() > 1 ? " (and " + std::to_string(found.size() - 1) + " more)" : "");
  // A scene object in the AR view.
  Engine::Node* node = world.FindNode(name);
  if (!node) return "no UI element, text or scene object \"" + name + "\"";
  if (!node->ActiveInHierarchy()) return "the scene object \"" + name + "\" hidden";
  // Being active is not enough: in the object or below it, a mesh renderer must be enabled, or an
  // enabled sprite renderer must have a sprite.
  bool rendered = false;
  for (Engine::MeshRenderer* m : node->GetComponentsInChildren<Engine::MeshRenderer>(false)) rendered |= m->Enabled();
  for (Engine::SpriteRenderer* s : node->GetComponentsInChildren<Engine::SpriteRenderer>(false))
    rendered |= s->Enabled() && s->sprite != nullptr;
  if (!rendered) return "the scene object \"" + name + "\" with nothing drawn";
  Engine::Camera* camera = ARCameraIfOn(world);
  if (!camera) return "the scene object \"" + name + "\" with AR off";
  // The object's own position is tested, not its extent. A z of 0 or less is not in front of the
  // camera.
  const glm::vec3 p = camera->WorldToScreenPoint(node->Position());
  const Engine::Screen& screen = Engine::Screen::Of(world);
  if (p.z <= 0 || p.x < 0 || p.y < 0 || p.x >= screen.Width() || p.y >= screen.Height())
    return "the scene object \"" + name + "\" outside the camera's view";
  // The UI is drawn over the AR view, so any UI that takes the touch there covers the object.
  const TouchReceiver got = WhatReceivesTouch(world, {p.x, p.y});
  if (got.ui) return "the scene object \"" + name + "\" under the UI's \"" + got.name + "\"";
  return std::nullopt;
}

std::string PictureDifference::Text() const {
  if (!sameSize) return "the pictures differ in size";
  std::ostringstream out;
  out << differing << " of " << total << " pixels differ by more than " << kPixelTolerance << " (at most "
      << kDifferingShare * 100.0 << "% may), the largest difference " << largest;
  return out.str();
}

PictureDifference ComparePictures(const Picture& a, const Picture& b) {
  PictureDifference d;
  d.sameSize = a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size();
  if (!d.sameSize) return d;
  d.total = static_cast<long>(a.pixels.size());
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const Engine::Color32 p = a.pixels[i], q = b.pixels[i];
    // The channel that differs most speaks for the pixel: (10, 20, 30, 255) against (10, 26, 29,
    // 255) gives 6. The subtraction is done in int, so it does not wrap.
    const int most = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
    d.largest = std::max(d.largest, most);
    if (most > PictureDifference::kPixelTolerance) ++d.differing;
  }
  return d;
}

}  // namespace Mirvel::App
