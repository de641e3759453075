// PoiRow: what a row of the point-of-interest panel is, as far as its
// content is concerned: the kind of row and its texts (a text row's text,
// the two texts of a two-text row, an audio row's address). PoiBehaviour
// puts one on every row it creates; the row widgets proper (scene selector,
// audio player, navigator, station lists) read it when they exist.
// Thread rules: main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/PoiComponentBase.h"

namespace Mirvel::UI {

class PoiRow : public PoiComponentBase {
 public:
  enum class Kind : int {
    Navigator,
    NearbyStationsTitle,
    NearbyStations,
    Text,
    HorizontalText,
    Audio,
    Video,
    Separator,
    SceneProgress,
    Selector,
  };

  Kind kind = Kind::Separator;
  std::vector<std::string> texts;

  void RefreshData() override {}

  static std::string_view KindName(Kind kind);
};

}  // namespace Mirvel::UI
