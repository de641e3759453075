// SimulatedWebView: the embedded web view. No page is drawn: the host (or a
// test) plays the page's side with PageSends, and every script the app runs
// in the page is recorded in order.
#pragma once

#include <string>
#include <vector>

#include "platform/webview/IWebView.h"

namespace Mirvel::Platform::WebView {

class SimulatedWebView : public IWebView {
 public:
  void Apply(const WebViewSettings& s) override { settings = s; }
  void Load(const std::string& address) override;
  void RunScript(const std::string& script) override { scripts.push_back(script); }
  void SetFrame(const WebViewFrame& f) override { frame = f; }
  void SetVisible(bool v) override { visible = v; }
  void SetClickThrough(bool on) override { clickThrough = on; }
  void OnMessage(MessageHandler handler) override { onMessage_ = std::move(handler); }
  void OnPageError(ErrorHandler handler) override { onError_ = std::move(handler); }
  void OnCloseRequested(CloseRequestHandler handler) override { onCloseRequest_ = std::move(handler); }
  void Close() override;

  // The page side: a message from the loaded page's origin, or from `origin`.
  void PageSends(WebMessage message);
  void PageFails(int code, const std::string& message);
  // The platform's back control: the view closes when the app allows it.
  // True when it closed.
  bool PlatformRequestsClose();

  WebViewSettings settings;
  std::string address;  // the loaded page
  std::vector<std::string> scripts;
  WebViewFrame frame;
  bool visible = false;
  bool clickThrough = false;
  bool closed = false;

 private:
  MessageHandler onMessage_;
  ErrorHandler onError_;
  CloseRequestHandler onCloseRequest_;
};

}  // namespace Mirvel::Platform::WebView
