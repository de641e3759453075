/*
 * Turns a help button's stored content into one call on the help window. Show picks the layout;
 * both CreateHelpScreen overloads get the window from FindHelpWindow, copy the calibration flag
 * onto it and then call its Show.
 */
#include "ui/HelpScreenOpener.h"

#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "ui/HelpScreenViewController.h"

namespace Mirvel::UI {

void HelpScreenOpener::Show() {
  if (swipeable) {
    if (!pages.empty()) CreateHelpScreen(pages);
    return;
  }
  std::vector<std::string> bullets;
  for (const std::string& term : bulletPoints) {
    const General::ITermTranslator* translator = General::ITermTranslator::Registered();
    // With terms A, B and C and no text for B, two bullets remain, in order; without a registered
    // translator the list stays empty.
    std::optional<std::string> text = translator ? translator->TranslationOf(term) : std::nullopt;
    if (text && !text->empty()) bullets.push_back(*text);
  }
  CreateHelpScreen(General::ITermTranslator::Translate(title), General::ITermTranslator::Translate(message),
                   bullets);
}

HelpScreenViewController* HelpScreenOpener::FindHelpWindow() {
  if (HelpScreenViewController* window = helpWindow.Get()) return window;
  HelpScreenViewController* found = GetWorld().FindComponent<HelpScreenViewController>(true);
  // Only a hit is cached, so a window created later can still be found by the next call.
  if (found) helpWindow = found->Weak<HelpScreenViewController>();
  return found;
}

void HelpScreenOpener::CreateHelpScreen(const std::string& shownTitle, const std::string& shownMessage,
                                        const std::vector<std::string>& bulletTexts) {
  HelpScreenViewController* window = FindHelpWindow();
  if (!window) return;
  // Set before Show, because a show performed at once reads this flag.
  window->isCalibrationHelp = isCalibrationHelp;
  window->Show(shownTitle, shownMessage, bulletTexts, General::Icon::None);
}

void HelpScreenOpener::CreateHelpScreen(const std::vector<HelpScreenPage>& helpPages) {
  HelpScreenViewController* window = FindHelpWindow();
  if (!window) return;
  window->isCalibrationHelp = isCalibrationHelp;
  window->Show(helpPages);
}

}  // namespace Mirvel::UI
