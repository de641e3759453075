// Nesting checks for outside text (server answers, downloaded and stored
// files, packets) before it reaches a recursive parser or writer: the JSON
// library and glTF's reader parse, copy and write nested values by
// recursion, so a small hostile text nested tens of thousands deep would
// exhaust the stack. Every reader of outside JSON or XML asks here first
// and refuses the text with NestingRefusal() as its reason ("... nested
// deeper than N levels").
//
// The checks are a single pass over the bytes with no allocation; they do
// not validate the text (an unbalanced text may pass and the parser then
// refuses it), they only bound how deep the parser can go.
//
// Thread rules: none (pure functions).
#pragma once

#include <string>
#include <string_view>

namespace Mirvel::Engine {

// The nesting any of our formats needs, with room to spare.
inline constexpr int kMaxInputNesting = 256;

// Whether JSON text nests arrays and objects at most `limit` deep (brackets
// inside strings do not count).
bool JsonNestingWithin(std::string_view text, int limit = kMaxInputNesting);
// Whether XML text nests elements at most `limit` deep (comments, CDATA,
// declarations and self-closed elements do not open a level).
bool XmlNestingWithin(std::string_view text, int limit = kMaxInputNesting);
// The reason a reader gives for a text one of the checks refused.
std::string NestingRefusal(int limit = kMaxInputNesting);

// The text with every control character (below 0x20, and 0x7F) shown as
// '?', for a log line or message that quotes outside text.
std::string PrintableText(std::string_view text);

}  // namespace Mirvel::Engine
