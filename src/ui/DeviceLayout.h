// DeviceLayout: the sheet's preferences for one device class, one per
// orientation. A plain value. Thread rules: main thread only.
#pragma once

#include "ui/LayoutPreference.h"

namespace Mirvel::UI {

struct DeviceLayout {
  LayoutPreference _portrait{LayoutPreference::Type::portrait};
  LayoutPreference _landscape{LayoutPreference::Type::landscape};

  friend bool operator==(const DeviceLayout&, const DeviceLayout&) = default;
};

}  // namespace Mirvel::UI
