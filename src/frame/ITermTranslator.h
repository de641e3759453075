// ITermTranslator: the least of localization that the status checks need:
// a term's translation in the current language. The localization layer's
// owner implements it and registers a weak handle per world. Translate()
// falls back to the term itself when nothing is registered or the term has
// no translation, so a text never comes out empty by accident.
// Thread rules: main thread only.
#pragma once

#include <optional>
#include <string>

#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::General {

class ITermTranslator {
 public:
  virtual ~ITermTranslator() = default;
  // The translation; none when the term has none.
  virtual std::optional<std::string> TranslationOf(const std::string& term) const = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<ITermTranslator> service);
  static ITermTranslator* Registered();
  // The registered translation, else the term.
  static std::string Translate(const std::string& term);
};

}  // namespace Mirvel::General
