/*
 * Turns a row kind into a short lowercase label; the views point at string literals, so they stay
 * valid for the whole run.
 */
#include "ui/PoiRow.h"

namespace Mirvel::UI {

std::string_view PoiRow::KindName(Kind kind) {
  switch (kind) {
    case Kind::Navigator: return "navigator";
    case Kind::NearbyStationsTitle: return "nearby stations title";
    case Kind::NearbyStations: return "nearby stations";
    case Kind::Text: return "text";
    case Kind::HorizontalText: return "two texts";
    case Kind::Audio: return "audio";
    case Kind::Video: return "video";
    case Kind::Separator: return "separator";
    case Kind::SceneProgress: return "scene progress";
    case Kind::Selector: return "selector";
  }
  // Reached when `kind` matches no case, such as an integer cast out of range.
  return "row";
}

}  // namespace Mirvel::UI
