// Clipboard: the system clipboard. IClipboard is what the app uses;
// InMemoryClipboard, the default of every world, keeps the text in memory
// (a phone's system clipboard takes its place). Clipboard::Of(world) gives
// the world's clipboard; tests and hosts may install another.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Device {

class IClipboard {
 public:
  virtual ~IClipboard() = default;
  virtual void SetText(const std::string& text) = 0;
  virtual std::string GetText() const = 0;
};

class InMemoryClipboard : public IClipboard {
 public:
  void SetText(const std::string& text) override { text_ = text; }
  std::string GetText() const override { return text_; }

 private:
  std::string text_;
};

class Clipboard {
 public:
  static IClipboard& Of(Engine::World& world);
  static void Install(Engine::World& world, std::shared_ptr<IClipboard> clipboard);

  std::shared_ptr<IClipboard> clipboard = std::make_shared<InMemoryClipboard>();
};

}  // namespace Mirvel::Platform::Device
