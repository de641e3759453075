/*
 * Stores the transcript's lines in order; a line is kept before OnLine is raised, so a listener
 * already finds it through Contains.
 */
#include "app/Transcript.h"

#include "engine/World.h"

namespace Mirvel::App {

Transcript& Transcript::Of(Engine::World& world) { return world.Service<Transcript>(); }

void Transcript::Write(std::string line) {
  lines_.push_back(std::move(line));
  OnLine.Raise(lines_.back());
}

bool Transcript::Contains(const std::string& part) const {
  for (const auto& l : lines_)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace Mirvel::App
