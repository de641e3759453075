// MicrophonePlayback: a start-up component. When the project uses USB
// microphone playback it asks for the microphone right and, once granted,
// lists the device's microphones on the in-app log's Logic channel.
//
// The microphones are the world's MicrophoneDevices (MediaCollaborators.h).
// A refused right lists nothing. Owner: its node in the start scene.
// Thread rules: main thread only; the answer arrives on the main thread.
#pragma once

#include "engine/Component.h"

namespace Mirvel::Content {

class MicrophonePlayback : public Engine::Component {
 public:
  // "available microphones: " + the count, then one line per name, for the
  // current world; nothing without a world.
  static void StartMicrophonePlayback();

 protected:
  void Start() override;
};

}  // namespace Mirvel::Content
