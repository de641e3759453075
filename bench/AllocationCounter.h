// Counts the bytes the benchmark binary holds through operator new, so a
// benchmark can report the peak a call reached above what was held before.
#pragma once

#include <cstddef>

namespace MirvelBench {

// Bytes held now.
std::size_t BytesHeld();
// Starts a new peak from the bytes held now.
void ResetPeak();
// The highest BytesHeld since the last ResetPeak.
std::size_t PeakBytes();

}  // namespace MirvelBench
