#include "app/AccountScreens.h"

#include "app/CloudBackendLink.h"
#include "app/Transcript.h"
#include "data/CloudBackendHandler.h"
#include "data/UserManager.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::App {

AccountParts BuildAccounts(Engine::World& world, Engine::Node& managers,
                           std::function<Data::DatabaseManager*()> databaseManager) {
  AccountParts parts;
  parts.users = world.CreateNode("UserManager", &managers)->AddComponent<Data::UserManager>();
  parts.cloud = world.CreateNode("CloudBackendHandler", &managers)->AddComponent<Data::CloudBackendHandler>();
  parts.link = world.CreateNode("CloudBackendLink", &managers)->AddComponent<CloudBackendLink>();
  parts.cloud->databaseManager = databaseManager;
  parts.cloud->userManager = parts.users->Weak<Data::UserManager>();
  parts.users->cloudBackendHandler = parts.cloud->Weak<Data::CloudBackendHandler>();
  parts.users->databaseManager = databaseManager;
  parts.link->handler = parts.cloud->Weak<Data::CloudBackendHandler>();
  // What a user would notice: who is signed in.
  parts.cloud->Listen(parts.cloud->OnCloudLoginSucceeded, [&world, cloud = parts.cloud->Weak<Data::CloudBackendHandler>()] {
    Data::CloudBackendHandler* c = cloud.Get();
    if (!c || !c->loggedinUser) return;
    Transcript::Of(world).Write(c->loggedinUser->isAnonymous ? "cloud: signed in anonymously"
                                                             : "cloud: signed in as " + c->loggedinUser->email);
  });
  parts.users->Listen(parts.users->OnUserLogout, [&world] { Transcript::Of(world).Write("account: logged out"); });
  parts.users->Listen(parts.users->OnUserLogin(), [&world, users = parts.users->Weak<Data::UserManager>()] {
    if (Data::UserManager* u = users.Get())
      Transcript::Of(world).Write("account: logged in as " + u->CurrentUserEmail() + ", persona " +
                                  std::string(Data::UserManager::CurrentPersona()->Name()));
  });
  return parts;
}

}  // namespace Mirvel::App
