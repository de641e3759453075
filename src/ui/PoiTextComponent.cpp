/*
 * Turns a rich-text string into visible characters, link ranges and glyph colours, and maps a
 * tapped screen point back to a link. RefreshData sets the text and calls Rebuild, which fills
 * characters_, links_ and colors_ together; link ranges and colours are both indexed by position
 * in characters_. Rebuild resets the colours, so SetLinkColor has to run after it. A tap goes from
 * OnPointerClick through LinkAt to CharacterAt, which lays the characters out again with
 * TextMetric to find the one that was hit.
 */
#include "ui/PoiTextComponent.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/Node.h"
#include "engine/PointerEventData.h"
#include "engine/RectTransform.h"
#include "engine/RectTransformUtility.h"
#include "engine/Text.h"
#include "engine/TextMetric.h"
#include "engine/World.h"
#include "frame/WebLinks.h"
#include "ui/IPoiSceneRowsEnvironment.h"
#include "ui/ThemeFile.h"

namespace Mirvel::UI {

namespace {

using Engine::TextMetric;

// Clamping first keeps the cast in range, as converting an out-of-range float to uint8_t is
// undefined. For example, 0.5 gives 127.5, which rounds to 128.
std::uint8_t Channel(float value) {
  // nearbyint rounds halves to the even neighbour in the default rounding mode.
  return static_cast<std::uint8_t>(std::nearbyint(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

Engine::Color32 ToColor32(glm::vec4 c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }

// An empty string counts as blank. The unsigned char parameter matters because isspace is
// undefined for negative values, which bytes above 0x7F can be.
bool IsBlank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string Unquoted(std::string value) {
  // The size check keeps a lone quote character from matching itself as both ends.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Requires a letter right after '<' or '</', so "a < b > c" keeps its signs as text. Tags of any
// name that pass are removed from the visible characters, but only link tags have a further
// effect.
bool LooksLikeTag(std::string_view inside) {
  if (inside.empty()) return false;
  std::size_t i = inside[0] == '/' ? 1 : 0;
  return i < inside.size() && std::isalpha(static_cast<unsigned char>(inside[i])) != 0;
}

}  // namespace

Engine::Color32 PoiTextComponent::HtmlColor32(const std::string& html) {
  return ToColor32(ThemeFile::ParseColor(html).value_or(glm::vec4(1.0f)));
}

void PoiTextComponent::Start() {
  RefreshData();
  SetLinkColor();
}

void PoiTextComponent::RefreshData() {
  auto* env = IPoiSceneRowsEnvironment::Registered(GetWorld());
  auto scene = env ? env->CurrentScene() : std::nullopt;
  if (auto* t = text.Get()) t->SetText(scene ? scene->description : std::string());
  Rebuild();
  // The rebuilt glyphs carry the text colour again; colour links once the
  // mesh of this frame stands.
  GetWorld().GetScheduler().Abort(linkColorNextFrame_);
  auto self = Weak<PoiTextComponent>();
  linkColorNextFrame_ = GetWorld().GetScheduler().NextFrame([self] {
    if (auto* s = self.Get()) s->SetLinkColor();
  }, Anchor().Flag());
}

// For Go <link="x">home</link>! the visible characters become "Go home!", with one link of id x,
// first character 3 and count 4.
void PoiTextComponent::Rebuild() {
  characters_.clear();
  links_.clear();
  Engine::Text* t = text.Get();
  const std::string source = t ? t->GetText() : std::string();
  const bool rich = t && t->SupportRichText();
  std::string literal;
  // Bytes are gathered and decoded as a run so that a multi-byte character is not split. Flushing
  // before a tag is handled makes characters_.size() the tag's position in code points.
  auto flush = [&] {
    characters_ += TextMetric::Decode(literal);
    literal.clear();
  };
  int open = -1;  // index in links_ of the link being read
  for (std::size_t i = 0; i < source.size(); ++i) {
    const std::size_t close = rich && source[i] == '<' ? source.find('>', i + 1) : std::string::npos;
    if (close == std::string::npos || !LooksLikeTag(std::string_view(source).substr(i + 1, close - i - 1))) {
      literal += source[i];
      continue;
    }
    flush();
    const std::string inside = source.substr(i + 1, close - i - 1);
    const int here = static_cast<int>(characters_.size());
    if (inside == "link" || inside.rfind("link=", 0) == 0) {
      // Links do not nest: a new link tag ends the open one here. A link still open at the end of
      // the text runs to the last character.
      if (open >= 0) links_[static_cast<std::size_t>(open)].characterCount = here - links_[static_cast<std::size_t>(open)].firstCharacterIndex;
      links_.push_back({inside.size() > 5 ? Unquoted(inside.substr(5)) : std::string(), here, 0});
      open = static_cast<int>(links_.size()) - 1;
    } else if (inside == "/link" && open >= 0) {
      links_[static_cast<std::size_t>(open)].characterCount = here - links_[static_cast<std::size_t>(open)].firstCharacterIndex;
      open = -1;
    }
    // The loop's own increment then steps past the '>'.
    i = close;
  }
  flush();
  if (open >= 0)
    links_[static_cast<std::size_t>(open)].characterCount =
        static_cast<int>(characters_.size()) - links_[static_cast<std::size_t>(open)].firstCharacterIndex;
  const Engine::Color32 base = ToColor32(t ? t->Color() : glm::vec4(1.0f));
  // Must stay the same length as characters_, because SetLinkToColor checks an index against
  // characters_ and then writes to colors_.
  colors_.assign(characters_.size(), QuadColors{base, base, base, base});
  ++meshUpdates_;
}

void PoiTextComponent::SetLinkColor() {
  const Engine::Color32 color = HtmlColor32(kLinkColor);
  for (int i = 0; i < static_cast<int>(links_.size()); ++i) SetLinkToColor(i, color);
}

void PoiTextComponent::SetLinkToColor(int linkIndex, Engine::Color32 color) {
  if (linkIndex < 0 || linkIndex >= static_cast<int>(links_.size())) return;
  const LinkInfo& link = links_[static_cast<std::size_t>(linkIndex)];
  for (int i = link.firstCharacterIndex; i < link.firstCharacterIndex + link.characterCount; ++i) {
    if (i < 0 || i >= static_cast<int>(characters_.size())) continue;
    const char32_t c = characters_[static_cast<std::size_t>(i)];
    if (c == U' ' || c == U'\n' || c == U'\t' || c == U'\r' || c == U'\u00A0') continue;  // no quad to colour
    colors_[static_cast<std::size_t>(i)] = QuadColors{color, color, color, color};
  }
  ++meshUpdates_;
}

int PoiTextComponent::CharacterAt(glm::vec2 screenPoint) const {
  Engine::Text* t = text.Get();
  auto* rect = t ? t->GetNode().GetComponent<Engine::RectTransform>() : nullptr;
  glm::vec2 local;
  if (!rect || !Engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, screenPoint, local)) return -1;
  const Engine::Rect r = rect->Rect();
  // The right and top edges are outside, so a point on the border shared by two rectangles belongs
  // to one of them.
  if (local.x < r.x || local.x >= r.x + r.width || local.y < r.y || local.y >= r.y + r.height) return -1;

  const float fontSize = t->ShownFontSize();
  const float wrap = t->HorizontalOverflow() == Engine::HorizontalWrapMode::Wrap ? r.width : 0.0f;
  const std::vector<std::string> lines = TextMetric::Lines(TextMetric::Encode(characters_), fontSize, wrap);
  const float lineHeight = TextMetric::kLineHeight * fontSize * t->LineSpacing();
  if (lines.empty() || lineHeight <= 0.0f) return -1;
  const float total = lineHeight * static_cast<float>(lines.size());
  const int anchor = static_cast<int>(t->Alignment());
  // The alignment value is read as row times 3 plus column, so 4 is the middle row and centre
  // column. Local y grows upward: with r.y 0, height 100 and total 40, a middle block starts at 70
  // and ends at 30, leaving 30 on both sides.
  const float top = anchor / 3 == 0 ? r.y + r.height : anchor / 3 == 1 ? r.y + (r.height + total) * 0.5f : r.y + total;
  const int lineIndex = static_cast<int>(std::floor((top - local.y) / lineHeight));
  if (lineIndex < 0 || lineIndex >= static_cast<int>(lines.size())) return -1;

  // Where each line starts among the visible characters: a break drops the
  // space (or newline) it broke at.
  std::size_t cursor = 0;
  std::u32string line;
  // For "red house" broken after "red", cursor is 3 after the first line. The character there is
  // the dropped space and the next line starts with 'h', so cursor moves to 4. A line that kept
  // its leading space is not skipped over.
  for (int i = 0; i <= lineIndex; ++i) {
    line = TextMetric::Decode(lines[static_cast<std::size_t>(i)]);
    if (i > 0 && cursor < characters_.size() && (characters_[cursor] == U' ' || characters_[cursor] == U'\n') &&
        (line.empty() || line.front() != characters_[cursor]))
      ++cursor;
    // The hit line's own length is left out, so cursor ends at its first character and cursor + k
    // is the character's index.
    if (i < lineIndex) cursor += line.size();
  }
  const float width = TextMetric::Width(line, fontSize);
  const int column = anchor % 3;
  float x = column == 0 ? r.x : column == 1 ? r.x + (r.width - width) * 0.5f : r.x + r.width - width;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const float advance = TextMetric::Advance(line[k], fontSize);
    if (local.x >= x && local.x < x + advance) return static_cast<int>(cursor + k);
    x += advance;
  }
  return -1;
}

int PoiTextComponent::LinkAt(glm::vec2 screenPoint) const {
  const int character = CharacterAt(screenPoint);
  if (character < 0) return -1;
  for (int i = 0; i < static_cast<int>(links_.size()); ++i) {
    const LinkInfo& link = links_[static_cast<std::size_t>(i)];
    // The range excludes its end, so a link with no visible characters is never hit.
    if (character >= link.firstCharacterIndex && character < link.firstCharacterIndex + link.characterCount) return i;
  }
  return -1;
}

void PoiTextComponent::OnPointerClick(Engine::PointerEventData& eventData) {
  const int index = LinkAt(eventData.position);
  if (index < 0) return;
  const std::string& id = links_[static_cast<std::size_t>(index)].linkId;
  // A link tag without an address has an empty id, so tapping its words does nothing.
  if (!IsBlank(id)) General::OpenTextLink(GetWorld(), id);
}

}  // namespace Mirvel::UI
