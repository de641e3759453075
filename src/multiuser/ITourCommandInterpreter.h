// ITourCommandInterpreter: the built-in handling of guided-tour commands,
// which MultipeerManager::RunCommand runs before the type's listeners. Kept
// behind an interface so the channel can be built and tested without the
// subsystems the handling calls into. Without one, every command goes
// straight to its listeners.
// Thread rules: main thread only.
#pragma once

namespace Mirvel::Multiuser {

struct TourCommandData;

class ITourCommandInterpreter {
 public:
  virtual ~ITourCommandInterpreter() = default;
  // Carries out the type's built-in handling. False is an early stop: the
  // listeners are not called.
  virtual bool RunBuiltInHandling(const TourCommandData& command) = 0;
};

}  // namespace Mirvel::Multiuser
