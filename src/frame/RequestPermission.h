// RequestPermission: the handler of the text command "requestPermission".
// The argument `permission` names fineLocation, camera or microphone; the
// command succeeds when that permission is granted, at once when it already
// is, else when the user grants it. Any other name, a missing argument, a
// name not exactly "requestPermission", or no permission requester: Failure.
// Every command makes its own request, also while another one waits.
//
// A component on the dispatcher's child "Messages"; the scene builder gives
// it the permission requester as a weak handle. Thread rules: main thread only.
#pragma once

#include <optional>
#include <string_view>

#include "engine/WeakPtr.h"
#include "frame/CoreMessageBase.h"
#include "frame/IPermissionRequester.h"

namespace Mirvel::Core {

class RequestPermission : public CoreMessageBase {
 public:
  RequestPermission() = default;
  RequestPermission(const RequestPermission&) = default;

  void SetPermissionRequester(Engine::WeakPtr<General::IPermissionRequester> requester) {
    requester_ = std::move(requester);
  }

  bool HasPermissionRequester() const { return requester_.Get() != nullptr; }

  Engine::Routine OnMessageReceived(std::shared_ptr<CoreMessage> message) override;
  MessageDefinitionInfo MessageDefinition() const override;

  // "fineLocation", "camera", "microphone"; none for every other text.
  static std::optional<General::Permission> PermissionFromName(std::string_view name);

 private:
  Engine::WeakPtr<General::IPermissionRequester> requester_;
};

}  // namespace Mirvel::Core
