// PerformanceGraph: the developer overlay of frame times. While its node is
// active it keeps the real (unscaled) time of each of the last kFrames
// frames, draws them as a bar chart into a small picture (one column a
// frame, newest on the right; green within the target frame time, yellow up
// to twice it, red beyond; kTopMilliseconds fills the height) and writes the
// mean and the worst of them on its label. While the node is inactive it
// does no work at all, and it starts afresh each time it is shown, so the
// time it was hidden never shows as a slow frame.
// Example: the settings screen's developer switch activates the node; a
// 120 fps target makes an 8 ms frame green and a 20 ms one red.
// Owner: the node of the overlay in the main scene (Global.performanceGraph).
// Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Texture2D.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class RawImage;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::General {

class PerformanceGraph : public Engine::Component {
 public:
  static constexpr int kFrames = 120;
  static constexpr int kHeight = 40;
  static constexpr double kTopMilliseconds = 50.0;
  static constexpr Engine::Color32 kGood{60, 200, 80, 255};
  static constexpr Engine::Color32 kSlow{230, 200, 40, 255};
  static constexpr Engine::Color32 kBad{220, 50, 40, 255};
  static constexpr Engine::Color32 kEmpty{0, 0, 0, 96};

  // Where the chart and the numbers show; either may be absent.
  Engine::WeakPtr<Engine::RawImage> graph;
  Engine::WeakPtr<Engine::Text> label;

  // Seconds per frame, oldest first, at most kFrames.
  std::vector<double> FrameTimes() const;
  double MeanFrameTime() const;
  double WorstFrameTime() const;
  // The frame time the app aims at: 1 / the world's target frame rate, or
  // 1/60 s without one.
  double TargetFrameTime() const;
  // The bar colour of a frame that took `seconds`.
  static Engine::Color32 ColorOf(double seconds, double targetSeconds);
  const std::shared_ptr<Engine::Texture2D>& Chart() const { return chart_; }

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  void Draw();

  std::vector<double> times_;  // a ring of kFrames
  std::size_t next_ = 0;
  std::size_t count_ = 0;
  std::shared_ptr<Engine::Texture2D> chart_;
  std::vector<Engine::Color32> pixels_;
};

}  // namespace Mirvel::General
