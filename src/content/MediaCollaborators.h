// MediaCollaborators: what the scene audio player and the microphone check
// need of parts that sit above this library (the guide-mode controller of
// guided tours, the next-scene hint) or of the platform (its microphones),
// each as the least they call. The scene builder sets weak handles to them;
// an unset or gone handle gets the neutral behaviour written next to each.
// Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

namespace Mirvel::Content {

// The guide-mode controller's synced audio commands. Each sends its command
// to every device and runs it on this one too (at once without peers).
// Without a controller the audio player runs the command's effect on this
// device at once, as the channel does when no peer is connected, and counts
// no connected peer.
class IAudioGuideSync {
 public:
  virtual ~IAudioGuideSync() = default;
  // pauseAudio: pauses the main source and clears isAudioStarted when set.
  virtual void SyncedPauseAudio() = 0;
  // seekAndPlayAudio with the main source's position; nothing without a track.
  virtual void SyncedPlayAndSeekAudio() = 0;
  // skipAudioSeconds: SkipSeconds with the value (15 when within +-0.1).
  virtual void SyncedRewindAudio(float seconds) = 0;
  // Peers that said hello lately, this device not counted.
  virtual int GetConnectedPeerCount() = 0;
};

// The next-scene hint of the point-of-interest panel. Without it there is no
// hint to cancel.
class INextSceneNudge {
 public:
  virtual ~INextSceneNudge() = default;
  virtual void CancelNudge() = 0;
};

// The device's microphones as the platform names them (a world service:
// World::Service<MicrophoneDevices>()). The simulated device has none until
// the host or a test lists some.
struct MicrophoneDevices {
  std::vector<std::string> names;
};

}  // namespace Mirvel::Content
