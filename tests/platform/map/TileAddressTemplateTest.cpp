// Imagery address templates: placeholders, and which sources can be fetched.
#include <gtest/gtest.h>

#include "platform/map/TileAddressTemplate.h"

namespace Mirvel::Platform::Map {
namespace {

// The rows also fix the arithmetic behind the derived placeholders. {-y} counts rows from the
// south, so row 5 at zoom 3 becomes 2^3 - 1 - 5 = 2. The expected {s} hosts follow x + y: tile 0,0
// gives a, 1,0 gives b and 1,1 gives c.
TEST(TileAddressTemplateTest, ExpandsEveryPlaceholder) {
  struct Case {
    const char* templ;
    TileId tile;
    const char* expected;
  };
  const Case cases[] = {
      {"https://tiles.example.org/{z}/{x}/{y}.png", {17, 70406, 42987}, "https://tiles.example.org/17/70406/42987.png"},
      {"http://h/{z}/{x}/{-y}.jpg", {3, 3, 5}, "http://h/3/3/2.jpg"},
      {"https://h/q/{quadkey}?v=1", {3, 3, 5}, "https://h/q/213?v=1"},
      {"https://{s}.h/{z}/{x}/{y}", {2, 0, 0}, "https://a.h/2/0/0"},
      {"https://{s}.h/{z}/{x}/{y}", {2, 1, 0}, "https://b.h/2/1/0"},
      {"https://{s}.h/{z}/{x}/{y}", {2, 1, 1}, "https://c.h/2/1/1"},
      // Placeholders may repeat; unknown ones and stray braces stay as they are.
      {"https://h/{z}/{x}/{y}/{z}{r}?k={token}&b={", {1, 0, 1}, "https://h/1/0/1/1{r}?k={token}&b={"},
  };
  for (const Case& c : cases) EXPECT_EQ(TileAddressTemplate(c.templ).Expand(c.tile), c.expected) << c.templ;
}

// Two conditions must both hold: the scheme is http or https in either letter case, and the
// placeholders pin down one tile. {quadkey} is enough alone because it encodes zoom, column and
// row; otherwise {z}, {x} and a row, {y} or {-y}, are needed.
TEST(TileAddressTemplateTest, OnlyWebTemplatesThatNameATileAreFetchable) {
  struct Case {
    const char* templ;
    bool fetchable;
  };
  const Case cases[] = {
      {"https://h/{z}/{x}/{y}.png", true},
      {"HTTP://h/{z}/{x}/{-y}", true},
      {"https://h/{quadkey}", true},
      {"", false},
      {"mapstyle://styles/streets", false},
      {"file:///tiles/{z}/{x}/{y}.png", false},
      {"ftp://h/{z}/{x}/{y}", false},
      {"https://h/static.png", false},
      {"https://h/{z}/{x}", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TileAddressTemplate(c.templ).IsFetchable(), c.fetchable) << c.templ;
}

}  // namespace
}  // namespace Mirvel::Platform::Map
