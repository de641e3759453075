// DecodedAudioClip: an audio clip the CMS source decoded from its cached
// file: the interleaved float samples with their layout. `name` is the CMS
// id; lengthSeconds = samples / frequency.
//
// Owner: the result that delivers it (shared); the audio player reads it.
// Plain data; built on a worker, handed to the main thread with the reply.
#pragma once

#include <cstdint>
#include <vector>

#include "data/AssetDownloadResult.h"

namespace Mirvel::Data {

class DecodedAudioClip : public AudioClipAsset {
 public:
  int channels = 0;
  std::int64_t samples = 0;  // sample frames per channel
  int frequency = 0;         // sample frames per second
  std::vector<float> data;   // channels x samples values, interleaved, in -1..1
};

}  // namespace Mirvel::Data
