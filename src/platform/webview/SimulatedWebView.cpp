/*
 * Holds the address and script-text helpers of the web view interface, and a view that keeps state
 * and handlers instead of drawing. Load stores the address, and PageSends uses it as the origin of
 * messages that name none before handing them to the app's handler. Close drops the handlers, and
 * after it the page side raises nothing more.
 */
#include "platform/webview/SimulatedWebView.h"

#include <cctype>
#include <cstdio>

namespace Mirvel::Platform::WebView {

// The first match wins when a name occurs twice. The pointer leads into args, so it is good only
// while the message lives and its arguments stay unchanged.
const std::string* WebMessage::Arg(const std::string& name) const {
  for (const auto& [key, value] : args)
    if (key == name) return &value;
  return nullptr;
}

// The port stays as written, so an address with ":443" and the same one without it give different
// origins.
std::string OriginOf(const std::string& address) {
  const std::size_t colon = address.find("://");
  if (colon == std::string::npos) return {};
  std::string scheme = address.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return {};
  const std::size_t start = colon + 3;
  std::size_t end = address.find_first_of("/?#", start);
  if (end == std::string::npos) end = address.size();
  std::string authority = address.substr(start, end - start);
  // No credentials in an origin; an address with them is not trusted.
  if (authority.empty() || authority.find('@') != std::string::npos) return {};
  for (char c : authority)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']'))
      return {};
  for (char& c : authority) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme + "://" + authority;
}

bool IsWebAddress(const std::string& address) { return !OriginOf(address).empty(); }

std::string JsStringLiteral(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // As a plain char, a byte above 0x7F could be negative and would then pass the control
    // character test and miss the 0xE2 one.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\'': out += "\\'"; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '<': out += "\\x3C"; continue;  // never "</script>" nor "<!--"
      case '>': out += "\\x3E"; continue;
      default: break;
    }
    // U+2028 and U+2029 end a line in older script parsers.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // The character takes three bytes; the loop's own step passes the first, this the other two.
      i += 2;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      // Byte 0x01 becomes "\x01": four characters and the terminator, which fit the buffer.
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out + "\"";
}

void SimulatedWebView::Load(const std::string& a) {
  if (closed) return;
  address = a;
}

void SimulatedWebView::Close() {
  closed = true;
  visible = false;
  onMessage_ = {};
  onError_ = {};
  onCloseRequest_ = {};
}

void SimulatedWebView::PageSends(WebMessage message) {
  if (closed || !onMessage_) return;
  // Filled in only when empty, so the caller can play a page of another origin. Before a first
  // Load there is no address and the origin stays empty.
  if (message.origin.empty()) message.origin = OriginOf(address);
  MessageHandler handler = onMessage_;  // a handler may close the view
  handler(message);
}

void SimulatedWebView::PageFails(int code, const std::string& message) {
  if (!closed && onError_) onError_(code, message);
}

bool SimulatedWebView::PlatformRequestsClose() {
  if (closed) return false;
  CloseRequestHandler handler = onCloseRequest_;
  // Close comes after the answer because it clears the handlers; a refusal leaves the view as it
  // was.
  if (handler && !handler()) return false;
  Close();
  return true;
}

}  // namespace Mirvel::Platform::WebView
