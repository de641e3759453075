// IWebView: an in-app web view as the app uses it: load an address, run a
// script in the page (fire and forget), show or hide it over the app,
// receive the page's messages (a path and text arguments, with the origin
// of the page that sent them). SimulatedWebView is the embedded default.
//
// Main thread only; messages are delivered on it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Mirvel::Platform::WebView {

struct WebMessage {
  std::string origin;  // "scheme://host[:port]" of the page that sent it
  std::string path;
  std::vector<std::pair<std::string, std::string>> args;  // in the order sent
  // Sent while the page handled the user's tap (the platform's user activation).
  bool userGesture = false;
  // The value of `name`, or null when the message has no such argument.
  const std::string* Arg(const std::string& name) const;
};

struct WebViewFrame {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const WebViewFrame&, const WebViewFrame&) = default;
};

struct WebViewSettings {
  bool autoplayMedia = false;
  bool inlineMedia = false;
  bool remoteDebugging = false;  // debug builds only
  bool transparentBackground = false;
  bool bounces = true;
};

class IWebView {
 public:
  virtual ~IWebView() = default;
  virtual void Apply(const WebViewSettings& settings) = 0;
  virtual void Load(const std::string& address) = 0;
  virtual void RunScript(const std::string& script) = 0;
  virtual void SetFrame(const WebViewFrame& frame) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetClickThrough(bool on) = 0;
  using MessageHandler = std::function<void(const WebMessage&)>;
  virtual void OnMessage(MessageHandler handler) = 0;
  using ErrorHandler = std::function<void(int code, const std::string& message)>;
  virtual void OnPageError(ErrorHandler handler) = 0;
  // The platform asks to close the view (its back control, for example);
  // the handler answers whether it may (without a handler it may), and
  // must not release the view while it answers. A view closed so raises
  // nothing more.
  using CloseRequestHandler = std::function<bool()>;
  virtual void OnCloseRequested(CloseRequestHandler handler) = 0;
  virtual void Close() = 0;
};

// "scheme://host[:port]" of an http or https address (scheme and host in
// lower case); empty for any other address.
std::string OriginOf(const std::string& address);
// `text` as a JavaScript string literal in double quotes, safe inside a
// script and inside an HTML script element: quotes, backslashes, control
// characters, U+2028 and U+2029 and "<" are escaped.
std::string JsStringLiteral(const std::string& text);
// True for an absolute http or https address with a host.
bool IsWebAddress(const std::string& address);

}  // namespace Mirvel::Platform::WebView
