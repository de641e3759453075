// LocalizationManager: one device's localization facility: its term sources
// in order, the current language and its culture, and term lookups.
//
// Owner: the world (World::Service), reached by Of(world) or Current(); made
// on first use, destroyed with the world. Two worlds are two devices.
// Lookups: the first source that has the term answers, in the current
// language. Text comes in logical order, without right-to-left reordering:
// our text model keeps logical order and leaves that to the renderer.
// Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Event.h"
#include "platform/localization/Culture.h"
#include "platform/localization/LanguageSource.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Localization {

class LocalizationManager {
 public:
  // A translation that begins with this counts as missing.
  static constexpr std::string_view kMissingTranslationMarker = "<!-Missing Translation";

  LocalizationManager();
  ~LocalizationManager();
  LocalizationManager(const LocalizationManager&) = delete;
  LocalizationManager& operator=(const LocalizationManager&) = delete;

  static LocalizationManager& Of(Engine::World& world);
  // The current world's manager, or nullptr when no world is current.
  static LocalizationManager* Current();

  // Sources, asked in the order they were added. The reference stays valid
  // as long as the manager.
  LanguageSource& AddSource(std::string name);
  std::size_t SourceCount() const { return sources_.size(); }
  // The source at `index`, or nullptr.
  LanguageSource* Source(std::size_t index) const;
  LanguageSource* FirstSource() const { return Source(0); }
  // Takes in what the sources now hold: when the current language is gone or
  // disabled (or none is chosen yet) it chooses the one matching the device
  // language, else the first enabled one. Returns the number of sources.
  std::size_t UpdateSources();

  // Languages of all sources, first mention of a code wins.
  std::vector<LanguageData> Languages(bool enabledOnly = true) const;
  const std::string& CurrentLanguage() const { return currentName_; }
  const std::string& CurrentLanguageCode() const { return currentCode_; }
  // Chooses an enabled language by code or name (ASCII case ignored), else
  // one of the same base language ("de-AT" finds "de"). False, and nothing
  // changes, when none matches. Raises OnLocalize on a change.
  bool SetCurrentLanguage(std::string_view codeOrName);
  // The simulated device's language: the first choice when sources arrive,
  // and the culture when the current language names no known culture.
  void SetDeviceLanguage(std::string code) { deviceLanguage_ = std::move(code); }
  const std::string& DeviceLanguage() const { return deviceLanguage_; }

  // The culture of the current language code, or the device's when ICU
  // knows no such culture.
  Culture CurrentCulture() const;

  // The term's text in the current language as stored (maybe empty or the
  // missing marker); none when no source has the term.
  std::optional<std::string> GetTranslation(std::string_view term) const;
  // The translation, or the term itself when it is missing.
  std::string GetTranslationOrTerm(std::string_view term) const;
  // The translation, or the empty text when it is missing.
  std::string GetTranslationOrEmpty(std::string_view term) const;
  // Empty, or begins with kMissingTranslationMarker.
  static bool IsMissingTranslation(std::string_view text);

  // Raises OnLocalize: shown texts read their terms again.
  void LocalizeAll() { OnLocalize.Raise(); }
  // The current language changed, or a source's lookup was refreshed.
  Engine::Event<> OnLocalize;

 private:
  bool Choose(std::string_view codeOrName);

  std::vector<std::unique_ptr<LanguageSource>> sources_;
  std::string currentCode_;
  std::string currentName_;
  std::string deviceLanguage_ = "en-US";
  // The culture last made, and the codes it was made from: finding a
  // culture's locale data takes microseconds, and labels ask every frame.
  mutable std::optional<Culture> culture_;
  mutable std::string cultureCode_, cultureFallback_;
};

}  // namespace Mirvel::Platform::Localization
