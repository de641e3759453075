// PoiTextComponent: the scene description row. Shows the current scene's
// description; links in it (<link="address">words</link>) are drawn in the
// link colour and open on a tap, but only http, https, mailto and tel
// addresses (tour texts are edited by many hands; see General::OpenTextLink).
//
// Nothing is drawn on this platform, so the row keeps the text's glyph model
// itself: the visible characters, the links among them and the four corner
// colours of every glyph quad, which the link colouring writes and then
// pushes to the mesh (MeshUpdateCount counts the pushes).
// Owner: its node (a row instantiated by the panel). Thread rules: main thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/IEventSystemHandler.h"
#include "engine/Scheduler.h"
#include "engine/Texture2D.h"
#include "engine/WeakPtr.h"
#include "ui/PoiComponentBase.h"

namespace Mirvel::Engine {
class Text;
}

namespace Mirvel::UI {

class PoiTextComponent : public PoiComponentBase, public Engine::IPointerClickHandler {
 public:
  static constexpr const char* kLinkColor = "#0000EE";

  struct LinkInfo {
    std::string linkId;
    int firstCharacterIndex = 0;  // among the visible characters
    int characterCount = 0;
  };
  using QuadColors = std::array<Engine::Color32, 4>;

  // Rich text; its own rectangle is where links are hit.
  Engine::WeakPtr<Engine::Text> text;

  void RefreshData() override;
  // Every link in the link colour.
  void SetLinkColor();
  // The glyph quads of the link's visible characters in `color`; an index
  // outside the links does nothing.
  void SetLinkToColor(int linkIndex, Engine::Color32 color);
  // Opens the link under the pointer, if any.
  void OnPointerClick(Engine::PointerEventData& eventData) override;

  const std::vector<LinkInfo>& Links() const { return links_; }
  // Characters as shown (tags removed), as code points.
  const std::u32string& VisibleCharacters() const { return characters_; }
  const std::vector<QuadColors>& CharacterColors() const { return colors_; }
  int MeshUpdateCount() const { return meshUpdates_; }
  // The visible character under a screen point; -1 when none.
  int CharacterAt(glm::vec2 screenPoint) const;
  // The link under a screen point; -1 when none.
  int LinkAt(glm::vec2 screenPoint) const;

  // "#RRGGBB[AA]" as 8-bit channels (clamped, rounded to nearest, halves to
  // even); white for a text that is no colour.
  static Engine::Color32 HtmlColor32(const std::string& html);

 protected:
  void Start() override;

 private:
  // Re-reads the text's string into the glyph model (the full rebuild).
  void Rebuild();

  std::u32string characters_;
  std::vector<LinkInfo> links_;
  std::vector<QuadColors> colors_;
  int meshUpdates_ = 0;
  Engine::ScheduleHandle linkColorNextFrame_;
};

}  // namespace Mirvel::UI
