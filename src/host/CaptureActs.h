// The visitor's acts on the capture view: photos and videos taken with its
// own buttons, its Share and Back buttons, a pick from the thumbnail strip.
// Thread rules: main thread only; a video taken through runs frames.
#pragma once

#include <functional>
#include <string>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::App {

// Opens the capture view with the AR screen's capture button (AR must be
// on; a view showing its preview is refused) and takes a photo with the
// view's capture button, or records a video of `seconds`; false with `why`
// when it cannot. Without `frame` the recording is left running. With `frame`, a
// video is recorded through: frames run until the recording ends, then the
// host waits (on the real clock, no frame) until its file is written, so
// the report comes with the next frame however fast the machine is. With
// `lowMemoryAfter` above 0 the device warns of low memory that long into
// the recording.
bool CaptureInView(Engine::World& world, bool video, double seconds, std::string& why,
                   const std::function<void()>& frame = {}, double lowMemoryAfter = 0);

// The open capture view's Share (true) or Back (false) button; false with
// `why` when the view is not open.
bool PressInCaptureView(Engine::World& world, bool share, std::string& why);

// The open capture view's thumbnail strip (kFirstThumbnailName), with the
// simulated gallery's choice queued: `item` inside the gallery, or its
// newest item when empty. False with `why` when the strip shows nothing.
bool PickInCaptureView(Engine::World& world, const std::string& item, std::string& why);

}  // namespace Mirvel::App
