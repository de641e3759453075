// OnboardingText: lays out a page's title and description as one rich text:
// the title's translation in bold at 120 % on the first line, the
// description at 100 % below it; the separate title object is hidden.
// Composed when the text starts and again on every language change, so a
// page switched to another language reads in it.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Node;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::Screens {

class OnboardingText : public Engine::Component {
 public:
  std::string titleLocalization;  // the title's term
  std::string descriptionTerm;    // the description's term
  Engine::WeakPtr<Engine::Node> title;
  Engine::WeakPtr<Engine::Text> description;
  // Used instead of the description's term when set.
  std::string descriptionText;

  static std::string Compose(const std::string& title, const std::string& description);
  void Layout();

 protected:
  void Start() override;
};

}  // namespace Mirvel::Screens
