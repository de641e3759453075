#include "engine/AudioSource.h"

#include <algorithm>
#include <cmath>

namespace Mirvel::Engine {

void AudioSource::SetVolume(float volume) { volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f); }

}  // namespace Mirvel::Engine
