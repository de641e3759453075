// HelpScreenViewController: the help window, a prompt with two layouts:
// one page (title, message, icon, bullet points and the prompt's default
// button) that slides down from above while fading in, or a swipeable
// series of pages with pictures that fades in. Requests queue like every
// prompt's; a one-page request that had to wait shows without its icon.
//
// A calibration help (isCalibrationHelp, set by the opener before each
// show) reports its opening: the cloud-anchor event when the current
// station uses cloud anchors, else the marker event when the project
// calibrates with markers.
//
// CloseWindow (the close button) fades the content out (0.25 s), puts the
// swiper back on its first page, and closes the prompt 0.5 s later; a
// second CloseWindow during that does nothing.
// Owner: its node (the scene's popup canvas). Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "ui/HelpScreenPage.h"
#include "ui/Prompt.h"

namespace Mirvel::Engine {
class CanvasGroup;
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class HelpScreenViewController : public Prompt {
 public:
  static constexpr const char* kCloudAnchorsHelpEvent = "calibrate_help_cloud_anchors_opened";
  static constexpr const char* kMarkersHelpEvent = "calibrate_help_markers_opened";
  static constexpr float kOffscreenTop = 3000.0f;
  static constexpr double kSlideSeconds = 0.5;
  static constexpr double kFadeSeconds = 0.25;
  static constexpr double kCloseDelaySeconds = 0.5;

  bool isCalibrationHelp = false;
  // Set in the scene: whether the current station calibrates with cloud
  // anchors (the AR calibration's answer); unset reads false.
  std::function<bool()> usesCloudAnchors;

  using Prompt::Show;
  void Show(const std::string& promptTitle, const std::string& promptMessage,
            const std::vector<std::string>& bulletPoints, General::Icon icon);
  void Show(const std::vector<HelpScreenPage>& pages);
  // The close button.
  void CloseWindow();
  bool IsClosing() const { return closing_; }

  // A help window under `parent`: the built-in prompt window plus a paged
  // layout of `pageCount` swipe pages with page dots and a start button on
  // each page (shown on the last one), and a close button on the pages.
  static HelpScreenViewController* BuildDefault(Engine::World& world, Engine::Node* parent, int pageCount = 3);

 private:
  void PerformOnePage(const std::string& title, const std::string& message, const std::vector<std::string>& bullets,
                      General::Icon icon);
  void PerformPages(const std::vector<HelpScreenPage>& pages);
  void SendCalibrationAnalytics();
  Engine::CanvasGroup* ContentGroup(bool addWhenMissing);
  void FadeContentIn();
  Engine::Routine CloseAfterFade();

  bool closing_ = false;
  Engine::TweenHandle slide_;
  Engine::TweenHandle fade_;
  Engine::ScheduleHandle closeRoutine_;
};

}  // namespace Mirvel::UI
