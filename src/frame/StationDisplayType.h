// StationDisplayType: which stations the map offers: all of them, only those
// placed at home (free placement) or only those on site. The visitor picks
// it in the mode selector; the map, its markers and the bottom sheet read it.
#pragma once

namespace Mirvel::General {

enum class StationDisplayType : int { All = 0, HomeMode = 1, OnSite = 2 };

}  // namespace Mirvel::General
