// InfoOverlayStandIn: the toasts until the UI framework builds them: one
// toast per term at a time, ids "toast-<n>", each shown toast written to the
// transcript in its translated text. Registers itself as the world's
// IToastService when it wakes. Owner: the main scene. Main thread only.
#pragma once

#include <map>
#include <string>

#include "app/IInfoOverlay.h"
#include "engine/Component.h"

namespace Mirvel::App {

class InfoOverlayStandIn : public Engine::Component, public General::IInfoOverlay {
 public:
  void ShowTerm(const General::ToastTermRequest& request, std::function<void(const std::string& id)> onShown) override;
  void RemoveToast(const std::string& id, bool instantly) override;
  void RemoveAllToasts() override;
  std::size_t ShownCount() const { return toasts_.size(); }

 protected:
  void Awake() override;

 private:
  std::map<std::string, std::string> toasts_;  // id -> term
  int next_ = 1;
};

}  // namespace Mirvel::App
