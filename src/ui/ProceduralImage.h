// ProceduralImage: a UI image whose shape (rounded corners, borders) is made
// when drawn rather than painted into its sprite. Nothing is drawn on this
// platform, so it is an Image under its own type, for the components that
// look for one; its sprite carries the picture's size as for any image.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Image.h"

namespace Mirvel::UI {

class ProceduralImage : public Engine::Image {};

}  // namespace Mirvel::UI
