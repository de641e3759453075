// ShareSheet: the platform's share sheet (the system dialog that hands a
// text or a file to another app). The default of every world records what
// it was given (`shared`) and reports nothing back, as the app expects no
// answer from it. ShareSheet::Of(world). Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Device {

struct SharedItem {
  std::string text;
  std::string filePath;  // empty for a text item
};

class ShareSheet {
 public:
  static ShareSheet& Of(Engine::World& world);

  void ShareText(const std::string& text) { shared.push_back(SharedItem{text, {}}); }
  void ShareFile(const std::string& path, const std::string& text = {}) { shared.push_back(SharedItem{text, path}); }

  std::vector<SharedItem> shared;
};

}  // namespace Mirvel::Platform::Device
