// PoiStationDescriptionComponent: shows the current station's description
// (the term login + "-station" + station id + ".description") while active,
// following the current station. A link tapped in the description opens
// only for web, mail and phone addresses.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Text;
}

namespace Mirvel::UI {

class PoiStationDescriptionComponent : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Text> description;

  // The term the description shows (its text is the term's translation).
  const std::string& DescriptionTerm() const { return descriptionTerm_; }
  void SetDescription();
  // A tap on a link inside the description; returns whether it was opened.
  bool OnLinkClicked(const std::string& address);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::string descriptionTerm_;
  Engine::EventToken stationToken_;
};

}  // namespace Mirvel::UI
