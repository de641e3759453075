#include "engine/Canvas.h"

#include <algorithm>

namespace Mirvel::Engine {

void Canvas::SetSortOrder(int order) { sortOrder_ = std::clamp(order, kMinSortOrder, kMaxSortOrder); }

}  // namespace Mirvel::Engine
