// A deployment whose cloud is a WebDAV server keeps the anchors its devices
// host on that server: the assembled app's anchor store is the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AppTestDevice.h"
#include "data/CloudDeployment.h"
#include "platform/ar/CloudStorageAnchorService.h"
#include "platform/cloud/WebDavServer.h"
#include "support/RealWaits.h"

namespace Mirvel::App {
namespace {

constexpr const char* kUser = "devices@example.org";
constexpr const char* kPassword = "anchors-Pass-7";

// Puts a device on the test server with the one shared account. Both devices of the test get it
// before StartMainSceneOnly, so the deployment is in place when the app is assembled.
void UseServer(Device& device, const Platform::Cloud::Testing::WebDavServer& server) {
  device.settings->cloudBackend = "webdav";
  device.settings->cloudBackendAddress = server.Address();
  Data::CloudDeployment::Of(device.world).deviceAccount = Platform::Cloud::WebDavCredentials{kUser, kPassword};
}

TEST(CloudAnchorStoreAppTest, AnAnchorOneDeviceHostsLiesOnTheWebDavServerAndAnotherDeviceFindsIt) {
  Platform::Cloud::Testing::WebDavServer server;
  std::string why;
  // A machine where the server can't start skips the test with the server's own reason instead of
  // failing it.
  if (!server.Start({{kUser, kPassword}}, why)) GTEST_SKIP() << why;

  Platform::AR::HostedAnchorRecord record;
  record.id = "ua-station-001";
  record.latitude = 48.2085;
  record.longitude = 16.3725;
  record.altitude = 171.0;
  // w = 0.8 and y = 0.6 already give length 1 (0.64 + 0.36), so the normalising just evens out
  // float rounding before the record is encoded and compared.
  record.eunRotation = glm::normalize(glm::quat(0.8f, 0.0f, 0.6f, 0.0f));
  record.expiry = "2027-12-20T14-05-09Z";
  {
    // The creator lives in its own block and is gone before the visitor exists, so the visitor
    // can't get the anchor from the creator's memory.
    Device creator;
    UseServer(creator, server);
    creator.StartMainSceneOnly();
    creator.world.RunFor(2.0);
    auto* store = dynamic_cast<Platform::AR::CloudStorageAnchorService*>(&Platform::AR::ICloudAnchorService::Of(creator.world));
    ASSERT_TRUE(store) << "the deployment's anchors go to its server";
    // Two flags keep a refused store apart from a missing answer: done ends the wait either way,
    // stored tells how it went.
    bool done = false, stored = false;
    store->Store(record, [&](bool ok) {
      stored = ok;
      done = true;
    });
    ASSERT_TRUE(creator.world.PumpUntil([&] { return done; }, Testing::kRealWaitSeconds));
    EXPECT_TRUE(stored);
  }
  // Reads the file straight from the server's folder, past the app. A missing file leaves the text
  // empty, which fails the comparison.
  std::ifstream onServer(server.Root() / "root" / "cloudAnchors" / "ua-station-001.json", std::ios::binary);
  std::ostringstream text;
  text << onServer.rdbuf();
  EXPECT_EQ(text.str(), Platform::AR::EncodeHostedAnchor(record));

  Device visitor;
  UseServer(visitor, server);
  visitor.StartMainSceneOnly();
  visitor.world.RunFor(2.0);
  bool done = false;
  // Starts as Failed so that the Found expected below can only come from the callback.
  Platform::AR::FetchOutcome outcome = Platform::AR::FetchOutcome::Failed;
  Platform::AR::HostedAnchorRecord found;
  Platform::AR::ICloudAnchorService::Of(visitor.world).Fetch("ua-station-001", [&](Platform::AR::FetchOutcome o, Platform::AR::HostedAnchorRecord r) {
    outcome = o;
    found = std::move(r);
    done = true;
  });
  ASSERT_TRUE(visitor.world.PumpUntil([&] { return done; }, Testing::kRealWaitSeconds));
  EXPECT_EQ(outcome, Platform::AR::FetchOutcome::Found);
  EXPECT_EQ(found, record);
}

// Sets no cloud backend, so this pins what the device's untouched settings lead to: the folder
// service.
TEST(CloudAnchorStoreAppTest, AFolderDeploymentKeepsItsAnchorsInTheFolder) {
  Device device;
  device.StartMainSceneOnly();
  EXPECT_TRUE(dynamic_cast<Platform::AR::FolderCloudAnchorService*>(&Platform::AR::ICloudAnchorService::Of(device.world)));
}

}  // namespace
}  // namespace Mirvel::App
