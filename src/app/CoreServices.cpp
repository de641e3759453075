/*
 * Builds the service nodes under the managers node, wires them together and subscribes transcript
 * writers to their events. The permissions manager is made first because the SDK's request
 * handlers are given a weak pointer to it. The listeners hold the world by reference, so the world
 * has to outlive them. Putting the simulated network online is a separate step that touches none
 * of the built parts.
 */
#include "app/CoreServices.h"

#include <memory>
#include <string>

#include "app/TranscriptWords.h"
#include "app/Transcript.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/DirectMessageSystem.h"
#include "frame/InternetChecker.h"
#include "frame/MirvelSDK.h"
#include "frame/PermissionsManager.h"
#include "frame/RequestPermission.h"
#include "frame/StatusChecker.h"
#include "platform/net/NetServices.h"
#include "platform/net/SimulatedNetworkHttpClient.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::App {

CoreServiceParts BuildCoreServices(Engine::World& world, Engine::Node& managers) {
  CoreServiceParts parts;
  parts.permissions =
      world.CreateNode("PermissionsManager", &managers)->AddComponent<General::PermissionsManager>();
  Engine::Node* sdkNode = world.CreateNode("MirvelSDK", &managers);
  parts.sdk = sdkNode->AddComponent<Core::MirvelSDK>();
  parts.commands = sdkNode->AddComponent<Core::DirectMessageSystem>();
  parts.commands->AutoAddMessageDefinitions();
  // The loop sees the children present at this moment; a RequestPermission handler added later
  // gets no requester from here.
  for (Engine::Node* child : sdkNode->Children())
    if (auto* request = child->GetComponent<Core::RequestPermission>())
      request->SetPermissionRequester(parts.permissions->Weak<General::IPermissionRequester>());
  parts.commands->Listen(parts.commands->OnCommandCompleted,
                         [&world](const std::string& command, const Core::ResultsData& result) {
                           Transcript::Of(world).Write("command: " + command + " -> " +
                                                       std::string(Core::ToString(result.results)));
                         });

  // The device's permission dialogs, as the visitor sees them.
  auto& dialogs = Platform::Permissions::SimulatedPermissions::Of(world);
  using Choice = Platform::Permissions::SimulatedPermissions::Choice;
  parts.permissions->Own(dialogs.OnDialogShown.Subscribe([&world](const std::string& key) {
    Transcript::Of(world).Write("permission: " + PermissionName(key) + " asked");
  }));
  parts.permissions->Own(dialogs.OnDialogAnswered.Subscribe([&world](const std::string& key, Choice choice) {
    // A choice other than Allow or Deny reads as denied for good.
    const char* answer = choice == Choice::Allow ? "allowed" : choice == Choice::Deny ? "denied" : "denied for good";
    Transcript::Of(world).Write("permission: " + PermissionName(key) + " " + answer);
  }));

  parts.internet = world.CreateNode("InternetChecker", &managers)->AddComponent<General::InternetChecker>();
  // Only changes of the online flag: the re-check every 5 s would flood it.
  auto lastOnline = std::make_shared<int>(-1);
  // The flag starts at -1, which equals neither false (0) nor true (1), so the first answer is
  // written whichever it is. Online, online, offline gives two lines: available, then not
  // available. Both listeners copy this lambda but share one flag through the shared_ptr; with
  // separate flags each would write just once.
  auto announce = [&world, lastOnline](bool online) {
    if (*lastOnline == static_cast<int>(online)) return;
    *lastOnline = online;
    Transcript::Of(world).Write(online ? "internet: available" : "internet: not available");
  };
  parts.internet->Listen(parts.internet->OnInternetAvailable, [announce] { announce(true); });
  parts.internet->Listen(parts.internet->OnNoInternetAvailable, [announce] { announce(false); });
  parts.status = world.CreateNode("StatusChecker", &managers)->AddComponent<General::StatusChecker>();
  return parts;
}

void ConnectSimulatedInternet(Engine::World& world) {
  auto& network = Platform::Net::NetServices::Of(world).SimulatedNetwork();
  using Platform::Net::SimulatedNetworkHttpClient;
  // The hosts are derived from the checker's own constants, so a changed default address there is
  // followed here without an edit.
  network.AddAnsweringHost(SimulatedNetworkHttpClient::HostOf(
      General::InternetChecker::PingUrlOf(General::InternetChecker::kDefaultPingAddress)));
  network.AddAnsweringHost(SimulatedNetworkHttpClient::HostOf(General::InternetChecker::kDefaultHttpCheckAddress));
  network.SetState(Platform::Net::SimulatedNetworkState::Online);
}

}  // namespace Mirvel::App
