/*
 * Names a tag through a switch; any other number, say 7, becomes "7".
 */
#include "data/TourEnums.h"

namespace Mirvel::Data {

std::string TagName(Tag tag) {
  switch (tag) {
    case Tag::OnSite: return "OnSite";
    case Tag::HomeMode: return "HomeMode";
  }
  return std::to_string(static_cast<std::int32_t>(tag));
}

}  // namespace Mirvel::Data
