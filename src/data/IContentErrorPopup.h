// IContentErrorPopup: what the content-source chain needs of the composition
// root's popups and of the content editor: whether the edit toolbar shows,
// and a warning popup. The composition root implements it and registers a
// weak handle per world; without one, the chain shows no popup.
// Thread rules: main thread only.
#pragma once

#include <string>

#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Data {

class IContentErrorPopup {
 public:
  virtual ~IContentErrorPopup() = default;
  virtual bool IsEditToolbarShown() const = 0;
  // Shows a popup with the Warning icon: title and message are terms
  // resolved to their translation or the term itself, and one button,
  // labelled with the button term's translation, only closes the popup.
  virtual void ShowWarningPopup(const std::string& titleTerm, const std::string& messageTerm,
                                const std::string& buttonTerm) = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<IContentErrorPopup> service);
  // The current world's service, for this call only; nullptr when none.
  static IContentErrorPopup* Registered();
};

}  // namespace Mirvel::Data
