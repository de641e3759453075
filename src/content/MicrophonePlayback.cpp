/*
 * Start checks the project setting and sends the permission request, whose callback runs the
 * static listing method, and that looks up the current world for itself instead of going through
 * the component.
 */
#include "content/MicrophonePlayback.h"

#include <string>

#include "content/MediaCollaborators.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "platform/permissions/IPermissionPlatform.h"

namespace Mirvel::Content {

using General::Logger;

void MicrophonePlayback::StartMicrophonePlayback() {
  Engine::World* world = Engine::World::Current();
  if (!world) return;
  const auto& names = world->Service<MicrophoneDevices>().names;
  Logger::LogToUI(Logger::LogType::Logic, "available microphones: " + std::to_string(names.size()));
  for (const std::string& name : names) Logger::LogToUI(Logger::LogType::Logic, name);
}

void MicrophonePlayback::Start() {
  auto settings = General::ActiveProjectConfiguration::Current();
  if (!settings || !settings->useUSBMicrophonePlayback) return;
  namespace Permissions = Platform::Permissions;
  std::shared_ptr<Permissions::IPermissionPlatform> platform = Permissions::IPermissionPlatform::Of(GetWorld());
  // The callback captures nothing, not even this component, so it stays valid if the component is
  // destroyed before the answer arrives.
  platform->RequestPermission(Permissions::kRecordAudio, [](Permissions::PermissionAnswer answer) {
    if (answer == Permissions::PermissionAnswer::Granted) StartMicrophonePlayback();
  });
}

}  // namespace Mirvel::Content
