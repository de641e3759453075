// Transcript: what the visitor would see, one line per UI state change,
// toast, popup, notification and scene load, as the stand-ins and the start
// scene report it. `mirvel run` prints it; tests read Lines().
// One per world (Transcript::Of(world)). Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/Event.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::App {

class Transcript {
 public:
  static Transcript& Of(Engine::World& world);

  void Write(std::string line);
  const std::vector<std::string>& Lines() const { return lines_; }
  bool Contains(const std::string& part) const;
  Engine::Event<const std::string&> OnLine;

 private:
  std::vector<std::string> lines_;
};

}  // namespace Mirvel::App
