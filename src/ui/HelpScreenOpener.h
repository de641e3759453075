// HelpScreenOpener: the help content of one help button, and the way to open
// it. One-page content (title, message, bullets; terms) is translated here,
// bullets without a translation left out; swipeable content goes to the
// window as pages, which translates them itself. A swipeable opener without
// pages opens nothing, and so does every opener while the scene has no help
// window.
//
// helpWindow is set in the scene or, when unset, looked up in the world on
// first use. Owner: its node. Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "ui/HelpScreenPage.h"

namespace Mirvel::UI {

class HelpScreenViewController;

class HelpScreenOpener : public Engine::Component {
 public:
  // Set in the scene.
  bool swipeable = false;
  std::string title;    // term
  std::string message;  // term
  std::vector<std::string> bulletPoints;  // terms
  std::vector<HelpScreenPage> pages;
  bool isCalibrationHelp = false;
  Engine::WeakPtr<HelpScreenViewController> helpWindow;

  // The help button's action.
  void Show();
  void CreateHelpScreen(const std::string& shownTitle, const std::string& shownMessage,
                        const std::vector<std::string>& bulletTexts);
  void CreateHelpScreen(const std::vector<HelpScreenPage>& helpPages);

 private:
  HelpScreenViewController* FindHelpWindow();
};

}  // namespace Mirvel::UI
