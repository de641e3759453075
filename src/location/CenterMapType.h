// CenterMapType: how the map frames the user and the current station when
// it zooms on both. Thread rules: none (a plain enum).
#pragma once

namespace Mirvel::General {

enum class CenterMapType : int { Auto = 0, Center = 1, UpperCenter = 2 };

}  // namespace Mirvel::General
