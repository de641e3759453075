// PlayState: what a synchronized video player handler reports to its owners
// on each change. The numbers are stable: owners store and compare them.
// Thread rules: plain values.
#pragma once

namespace Mirvel::ARScene {

enum class PlayState : int { Playing = 0, Paused = 1, Stopped = 2, Validating = 3 };

}  // namespace Mirvel::ARScene
