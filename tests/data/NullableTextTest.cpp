#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "data/NullableText.h"

namespace Mirvel::Data {
namespace {

TEST(NullableText, NullIsApartFromTheEmptyTextAndReadsAsIt) {
  const NullableText null = NullableText::Null();
  const NullableText empty;
  const NullableText id = "001";
  EXPECT_TRUE(null.IsNull());
  EXPECT_FALSE(empty.IsNull()) << "a new text is empty, not null";
  EXPECT_TRUE(null.empty());
  EXPECT_EQ(null.Text(), "");
  EXPECT_EQ(std::string_view(null), "");

  // A null equals only a null, never a text, not even the empty one.
  EXPECT_EQ(null, NullableText(std::nullopt));
  EXPECT_NE(null, empty);
  EXPECT_NE(null, "");
  EXPECT_NE(std::string(), null);
  EXPECT_EQ(empty, "");
  EXPECT_EQ(id, "001");
  EXPECT_EQ(std::string("001"), id);
  EXPECT_EQ(id, std::string_view("001"));
  EXPECT_NE(id, "01");

  // Joined and passed on, a null is the empty text.
  EXPECT_EQ("station" + null + ".title", "station.title");
  EXPECT_EQ(id + std::string("-") + id, "001-001");
  const std::string& asText = null;
  EXPECT_EQ(asText, "");

  NullableText changing = NullableText::Null();
  changing = "";
  EXPECT_FALSE(changing.IsNull()) << "assigning a text ends the null";
  changing = std::nullopt;
  EXPECT_TRUE(changing.IsNull());
  const char* none = nullptr;
  EXPECT_TRUE(NullableText(none).IsNull());
}

}  // namespace
}  // namespace Mirvel::Data
