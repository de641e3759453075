/*
 * Assigns one of two clips by language code. Start subscribes through a weak pointer and then
 * applies the language once itself, because the event alone would leave the source without a clip
 * until the next change.
 */
#include "content/KitchenMachineLocalizationAudioSwitcher.h"

#include "engine/AudioSource.h"
#include "engine/CloneMap.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Content {

void KitchenMachineLocalizationAudioSwitcher::OnCloned(const Engine::CloneMap& map) {
  // The copy constructor still refers to the template's source; this mapping moves the reference
  // to the clone.
  audioSource = map.Map(audioSource);
}

void KitchenMachineLocalizationAudioSwitcher::Start() {
  Own(Platform::Localization::LocalizationManager::Of(GetWorld()).OnLocalize.Subscribe(
      [self = Weak<KitchenMachineLocalizationAudioSwitcher>()] {
        if (KitchenMachineLocalizationAudioSwitcher* me = self.Get()) me->OnLocalizeEvent();
      }));
  OnLocalizeEvent();
}

void KitchenMachineLocalizationAudioSwitcher::OnLocalizeEvent() {
  Engine::AudioSource* source = audioSource.Get();
  if (!source) return;
  const bool english = Platform::Localization::LocalizationManager::Of(GetWorld()).CurrentLanguageCode() == "en";
  source->SetClip(english ? en : de);
}

}  // namespace Mirvel::Content
