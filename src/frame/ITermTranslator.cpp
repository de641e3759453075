/*
 * Looks up the current world's translator and turns a term into text.
 */
#include "frame/ITermTranslator.h"

#include "frame/WeakRegistration.h"

namespace Mirvel::General {

void ITermTranslator::Register(Engine::World& world, Engine::WeakPtr<ITermTranslator> service) {
  internal::RegisterWeak(world, std::move(service));
}

ITermTranslator* ITermTranslator::Registered() { return internal::RegisteredWeakInCurrentWorld<ITermTranslator>(); }

// An empty translation counts as a missing one, so both give the term back.
std::string ITermTranslator::Translate(const std::string& term) {
  if (ITermTranslator* t = Registered())
    if (std::optional<std::string> text = t->TranslationOf(term); text && !text->empty()) return *text;
  return term;
}

}  // namespace Mirvel::General
