// KitchenMachineLocalizationAudioSwitcher: gives an audio source the English
// clip when the current language code is "en" and the German one for every
// other code; only the clip is assigned, playback is left alone. Follows the
// language from its start until it is destroyed.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class AudioSource;
class CloneMap;
class AudioClip;
}  // namespace Mirvel::Engine

namespace Mirvel::Content {

class KitchenMachineLocalizationAudioSwitcher : public Engine::Component {
 public:
  KitchenMachineLocalizationAudioSwitcher() = default;
  KitchenMachineLocalizationAudioSwitcher(const KitchenMachineLocalizationAudioSwitcher& other)
      : Engine::Component(other), de(other.de), en(other.en), audioSource(other.audioSource) {}

  std::shared_ptr<const Engine::AudioClip> de;
  std::shared_ptr<const Engine::AudioClip> en;
  Engine::WeakPtr<Engine::AudioSource> audioSource;

  void OnLocalizeEvent();

 protected:
  void Start() override;
  void OnCloned(const Engine::CloneMap& map) override;
};

}  // namespace Mirvel::Content
