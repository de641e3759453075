// GenerateButtons: one button of the support menu for one help-centre
// section: an optional category caption, the section's title, and a press
// that opens the section's articles in the help desk (its error screen when
// they cannot be loaded). Init fills it; a category already given to this
// button is refused (Init returns false and changes nothing).
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/Component.h"
#include "engine/Text.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Screens {

class ISupportDesk;

class GenerateButtons : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Node> categoryGO;
  Engine::WeakPtr<Engine::Text> categoryText;
  Engine::WeakPtr<Engine::Text> sectionText;
  std::map<std::string, std::string> helpObjects;
  std::int64_t sectionId = 0;

  bool Init(const std::string& category, const std::string& section, std::int64_t id,
            Engine::WeakPtr<ISupportDesk> helpCenter);
  void button_OpenSection();

 private:
  Engine::WeakPtr<ISupportDesk> helpCenter_;
};

}  // namespace Mirvel::Screens
