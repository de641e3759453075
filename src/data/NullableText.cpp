/*
 * Stream output writes nothing for a null, while PrintTo's quotes tell null from the text "null".
 */
#include "data/NullableText.h"

#include <ostream>

namespace Mirvel::Data {

std::ostream& operator<<(std::ostream& out, const NullableText& text) { return out << text.text_; }

void PrintTo(const NullableText& text, std::ostream* out) {
  if (text.null_)
    *out << "null";
  else
    *out << '"' << text.text_ << '"';
}

}  // namespace Mirvel::Data
