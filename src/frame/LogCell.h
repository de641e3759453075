// LogCell: one row view of a log panel. Collapsed it is one line high; a tap
// (ResizeCell) expands it to show all its wrapped lines, and starting to drag
// the floating panel collapses it again.
//
// Owner: the panel's list view, which recycles row views. The row's parts
// (text, background image, layout element) are plain models here for the UI
// framework to draw; text layout comes from `layoutText`. Thread rules: main
// thread only.
#pragma once

#include <functional>
#include <string>

#include <glm/vec4.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::General {

class LogController;
struct LogData;

class LogCell : public Engine::Component {
 public:
  struct TextModel {
    std::string text;
    bool enableWordWrapping = false;
    // Which material the text uses: 0 the shared one, else a private copy.
    int material = 0;
  };
  struct ImageModel {
    glm::vec4 color{1.0f};
  };
  struct LayoutElementModel {
    float minHeight = -1.0f;  // -1: none
  };

  TextModel logText;
  ImageModel backgroundImage;
  LayoutElementModel layoutElement;
  // The text's material as the row started.
  int textOriginalMaterial = 0;
  Engine::WeakPtr<LogController> logController;
  bool isExpanded = false;
  // Lays the text out at once and returns its line count. The UI framework
  // sets it; the default counts the explicit lines (a final line break ends
  // the last line rather than starting a new one).
  std::function<int(const TextModel&)> layoutText;

  // Text, owner and collapsed height.
  void SetData(const LogData& data, LogController* owner);
  void SetBackground(const glm::vec4& color);
  // Bound to a tap on the row: expands a collapsed row, collapses an expanded one.
  void ResizeCell();
  // Private material copy, word wrapping on, height = line count x line
  // height, and collapse when the floating panel starts to be dragged.
  void Expand();
  // Back to the original material, one line high, no wrapping, no longer
  // listening to the panel.
  void Shrink();

  static int CountExplicitLines(const TextModel& text);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  int LineHeight() const;
  Engine::EventToken draggingToken_;
};

}  // namespace Mirvel::General
