// CoreServices: the main scene's core services: the runtime permissions
// manager, the core SDK and its text-command dispatcher with the built-in
// handlers ("log", "requestPermission" through the permissions manager), the
// internet checker and the status watchdog; and their transcript ("command:
// requestPermission?permission=fineLocation -> Success", "internet:
// available", "internet: not available") with the device's permission
// dialogs ("permission: location asked", "permission: location denied").
//
// ConnectSimulatedInternet puts a simulated device online the way a phone
// on a working network is: the network reachable and the hosts the internet
// checker asks answering.
// Thread rules: main thread only.
#pragma once

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::General {
class PermissionsManager;
class StatusChecker;
class InternetChecker;
}  // namespace Mirvel::General
namespace Mirvel::Core {
class DirectMessageSystem;
class MirvelSDK;
}  // namespace Mirvel::Core

namespace Mirvel::App {

struct CoreServiceParts {
  General::PermissionsManager* permissions = nullptr;
  Core::MirvelSDK* sdk = nullptr;
  Core::DirectMessageSystem* commands = nullptr;
  General::InternetChecker* internet = nullptr;
  General::StatusChecker* status = nullptr;
};

// Under `managers`. Made before Global, so the SDK's frame rate gives way to
// the configured one that Global sets when it wakes.
CoreServiceParts BuildCoreServices(Engine::World& world, Engine::Node& managers);

// The device's network online, with the internet checker's hosts answering.
void ConnectSimulatedInternet(Engine::World& world);

}  // namespace Mirvel::App
