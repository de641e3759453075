/*
 * Records one frame time per Update in a ring, then redraws the chart and label from it. next_ is
 * the slot to write next and count_ the number filled so far. OnEnable has to run before Update,
 * since it sizes the ring and creates the texture and pixel buffer; later enables clear the
 * samples but reuse both.
 */
#include "frame/PerformanceGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/RawImage.h"
#include "engine/Text.h"
#include "engine/World.h"

namespace Mirvel::General {

std::vector<double> PerformanceGraph::FrameTimes() const {
  std::vector<double> out;
  out.reserve(count_);
  // Adding kFrames first keeps the unsigned subtraction from wrapping. With next_ and count_ both
  // 5 the oldest sample is slot 0; once the ring is full and next_ is 5, it is slot 5.
  const std::size_t first = (next_ + kFrames - count_) % kFrames;
  for (std::size_t i = 0; i < count_; ++i) out.push_back(times_[(first + i) % kFrames]);
  return out;
}

double PerformanceGraph::MeanFrameTime() const {
  if (count_ == 0) return 0;
  double sum = 0;
  // Slots fill from 0 after each enable, so the first count_ entries are the valid ones; their
  // order doesn't matter for a mean.
  for (std::size_t i = 0; i < count_; ++i) sum += times_[i];
  return sum / static_cast<double>(count_);
}

double PerformanceGraph::WorstFrameTime() const {
  double worst = 0;
  for (std::size_t i = 0; i < count_; ++i) worst = std::max(worst, times_[i]);
  return worst;
}

double PerformanceGraph::TargetFrameTime() const {
  const int rate = GetWorld().targetFrameRate;
  return rate > 0 ? 1.0 / rate : 1.0 / 60.0;
}

Engine::Color32 PerformanceGraph::ColorOf(double seconds, double targetSeconds) {
  // A little slack: a frame on target measures a hair over it now and then.
  const double slack = 1.05;
  // At a 60 fps target of 16.7 ms, frames up to 17.5 ms are good, up to 35 ms slow, and longer
  // ones bad.
  if (seconds <= targetSeconds * slack) return kGood;
  if (seconds <= 2.0 * targetSeconds * slack) return kSlow;
  return kBad;
}

void PerformanceGraph::OnEnable() {
  times_.assign(kFrames, 0.0);
  next_ = 0;
  count_ = 0;
  if (!chart_) {
    chart_ = std::make_shared<Engine::Texture2D>(kFrames, kHeight, Engine::TextureFormat::RGBA32, false);
    pixels_.assign(static_cast<std::size_t>(kFrames) * kHeight, kEmpty);
  }
  if (Engine::RawImage* image = graph.Get()) image->SetTexture(chart_);
}

void PerformanceGraph::Update() {
  times_[next_] = GetWorld().GetClock().UnscaledDeltaTime();
  next_ = (next_ + 1) % kFrames;
  count_ = std::min<std::size_t>(count_ + 1, kFrames);
  Draw();
  if (Engine::Text* text = label.Get()) {
    char line[64];
    std::snprintf(line, sizeof line, "%.1f ms mean, %.1f ms worst", MeanFrameTime() * 1000.0, WorstFrameTime() * 1000.0);
    text->SetText(line);
  }
}

void PerformanceGraph::Draw() {
  const double target = TargetFrameTime();
  const std::vector<double> times = FrameTimes();
  // Newest on the right; columns not yet filled stay empty.
  const std::size_t offset = kFrames - times.size();
  // The whole picture is cleared because bars move one column left each frame and a shorter bar
  // would leave the old one's top behind.
  std::fill(pixels_.begin(), pixels_.end(), kEmpty);
  for (std::size_t i = 0; i < times.size(); ++i) {
    // A 25 ms frame gives 0.5 and a bar of 20 pixels; anything from 50 ms up fills all 40, which
    // also keeps the writes below inside the buffer.
    const double share = std::clamp(times[i] * 1000.0 / kTopMilliseconds, 0.0, 1.0);
    // At least one pixel is drawn, so a very short frame still differs from an unfilled column.
    const int bar = std::max(1, static_cast<int>(std::lround(share * kHeight)));
    const Engine::Color32 colour = ColorOf(times[i], target);
    // With 3 samples the offset is 117, so they take columns 117 to 119.
    const std::size_t x = offset + i;
    for (int y = 0; y < bar; ++y) pixels_[static_cast<std::size_t>(y) * kFrames + x] = colour;  // bottom row first
  }
  chart_->SetPixels32(pixels_);
}

}  // namespace Mirvel::General
