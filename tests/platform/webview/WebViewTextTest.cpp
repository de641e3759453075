// Texts that cross into a web page: values put into scripts become string
// literals that no hostile text can leave, and a page's origin is read
// only from http and https addresses.
#include <gtest/gtest.h>

#include "platform/webview/SimulatedWebView.h"

namespace Mirvel::Platform::WebView {
namespace {

// Two tables check the pure text functions row by row, and a last test takes a simulated view
// through load, script, message and close. A message with no origin of its own gets the loaded
// page's, so the view's address is state that later messages depend on.
TEST(JsStringLiteral, HostileTextsStayInsideTheLiteral) {
  struct Case {
    std::string text, literal;
  };
  // Expected literals include their outer quotes. Each < becomes \x3C because the HTML parser ends
  // a script element at </script> before JavaScript sees any quotes. The NUL row passes its
  // length, 5, since a plain literal would stop at the zero byte.
  const Case cases[] = {
      {"Berlin", "\"Berlin\""},
      {"", "\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"it's", "\"it\\'s\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"\\\"", "\"\\\\\\\"\""},
      {"</script><script>alert(1)</script>", "\"\\x3C/script\\x3E\\x3Cscript\\x3Ealert(1)\\x3C/script\\x3E\""},
      {"<!--", "\"\\x3C!--\""},
      {"line\nbreak\r", "\"line\\nbreak\\r\""},
      {"sep\xE2\x80\xA8para\xE2\x80\xA9", "\"sep\\u2028para\\u2029\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"\x1b\x7f", "\"\\x1B\\x7F\""},
      {"\xC3\xA4\xE2\x82\xAC", "\"\xC3\xA4\xE2\x82\xAC\""},  // other UTF-8 passes as it is
      {"\");alert(1);//", "\"\\\");alert(1);//\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsStringLiteral(c.text), c.literal) << c.text;
}

TEST(OriginOf, OnlyWebAddressesHaveAnOrigin) {
  struct Case {
    std::string address, origin;
  };
  const Case cases[] = {
      {"https://menu.example.org/de/tour", "https://menu.example.org"},
      {"HTTP://Menu.Example.org:8080/x?y#z", "http://menu.example.org:8080"},
      {"https://menu.example.org", "https://menu.example.org"},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"data:text/html,<b>x</b>", ""},
      {"intent://scan/#Intent;scheme=zxing;end", ""},
      {"https://user:pw@menu.example.org/", ""},
      {"https:///path", ""},
      {"menu.example.org/de", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OriginOf(c.address), c.origin) << c.address;
    // Both functions must agree: an address counts as a web address exactly when it has an origin.
    EXPECT_EQ(IsWebAddress(c.address), !c.origin.empty()) << c.address;
  }
}

TEST(SimulatedWebView, RecordsScriptsAndDeliversThePagesMessages) {
  SimulatedWebView view;
  int received = 0;
  std::string origin;
  view.OnMessage([&](const WebMessage& m) {
    ++received;
    origin = m.origin;
  });
  view.Load("https://menu.example.org/de/tour");
  view.RunScript("WebBridge.ContentIsLoaded();");
  view.PageSends({"", "close", {}});
  EXPECT_EQ(received, 1);
  EXPECT_EQ(origin, "https://menu.example.org") << "the loaded page's origin";
  view.PageSends({"https://evil.example", "close", {}});
  EXPECT_EQ(origin, "https://evil.example") << "a stated origin is passed on for the app to judge";
  EXPECT_EQ(view.scripts, std::vector<std::string>{"WebBridge.ContentIsLoaded();"});
  view.Close();
  view.PageSends({"", "close", {}});
  // Still 2, from the two sends before Close.
  EXPECT_EQ(received, 2) << "a closed view delivers nothing";
}

}  // namespace
}  // namespace Mirvel::Platform::WebView
