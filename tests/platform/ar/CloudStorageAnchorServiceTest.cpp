// Hosted anchors kept on a real WebDAV server: what one device stores,
// another device signed in to the same server finds.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/ar/CloudStorageAnchorService.h"
#include "platform/cloud/CloudStorageTestSupport.h"
#include "platform/cloud/WebDavCloudBackend.h"
#include "platform/cloud/WebDavServer.h"

namespace Mirvel::Platform::AR {
namespace {

using Cloud::Testing::Device;

// Result of one fetch. The outcome starts as Failed, so an answer that never came cannot pass for
// Found or NotFound.
struct Fetched {
  bool done = false;
  FetchOutcome outcome = FetchOutcome::Failed;
  HostedAnchorRecord record;
};

// Turns the callback of Store() into a return value by running the device until the answer is in.
// A refusal comes back as false, while a missing answer fails the test here.
bool StoreOn(Device& device, ICloudAnchorService& service, const HostedAnchorRecord& record) {
  Cloud::Testing::Answer a;
  bool stored = false;
  service.Store(record, [&](bool ok) {
    stored = ok;
    a.done = true;
  });
  EXPECT_TRUE(device.Wait(a));
  return stored;
}

// The same for Fetch(): the device's world is pumped until the callback has set done, limited by
// real time because the answer may come over the network.
Fetched FetchOn(Device& device, ICloudAnchorService& service, const std::string& id) {
  Fetched f;
  service.Fetch(id, [&](FetchOutcome outcome, HostedAnchorRecord record) {
    f.outcome = outcome;
    f.record = std::move(record);
    f.done = true;
  });
  EXPECT_TRUE(device.world->PumpUntil([&] { return f.done; }, Mirvel::Testing::kRealWaitSeconds));
  return f;
}

// Read in binary so that line ends are not translated before a byte comparison. A file that cannot
// be opened gives an empty text, which then shows up as a mismatch.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(CloudStorageAnchorService, AnAnchorStoredOnARealWebDavServerIsFoundByAnotherDevice) {
  Cloud::Testing::WebDavServer server;
  std::string why;
  // Where the server cannot be started the test is skipped with the reason given, not failed.
  if (!server.Start({{"creator@example.org", "anchor-Pass-1"}, {"visitor@example.org", "anchor-Pass-2"}}, why))
    GTEST_SKIP() << why;
  Device creator, visitor;
  // Backends and services are given a device's world, so they are declared after the devices and
  // destroyed before them.
  auto creatorBackend = std::make_shared<Cloud::WebDavCloudBackend>(*creator.world, server.Address());
  auto visitorBackend = std::make_shared<Cloud::WebDavCloudBackend>(*visitor.world, server.Address());
  ASSERT_TRUE(creator.SignIn(*creatorBackend, "creator@example.org", "anchor-Pass-1").error.Ok());
  ASSERT_TRUE(visitor.SignIn(*visitorBackend, "visitor@example.org", "anchor-Pass-2").error.Ok());
  // The service asks a function for its backend; the captured shared pointer keeps that backend
  // alive as long as the function.
  CloudStorageAnchorService hosting(*creator.world, [creatorBackend] { return creatorBackend; });
  CloudStorageAnchorService resolving(*visitor.world, [visitorBackend] { return visitorBackend; });

  HostedAnchorRecord record;
  // The id also names the file on the server: ua-7f3c_01.json.
  record.id = "ua-7f3c_01";
  record.latitude = 48.2085021;
  record.longitude = 16.3730145;
  record.altitude = 171.25;
  // 0.92 and 0.39 squared add up to 0.9985, not 1, so the quaternion is normalized first.
  record.eunRotation = glm::normalize(glm::quat(0.92f, 0.0f, 0.39f, 0.0f));
  record.expiry = "2027-12-20T14-05-09Z";
  ASSERT_TRUE(StoreOn(creator, hosting, record));
  // On the server byte for byte as the folder store writes it.
  const std::filesystem::path onServer = server.Root() / "root" / "cloudAnchors" / "ua-7f3c_01.json";
  EXPECT_EQ(FileText(onServer), EncodeHostedAnchor(record));

  const Fetched found = FetchOn(visitor, resolving, "ua-7f3c_01");
  EXPECT_EQ(found.outcome, FetchOutcome::Found);
  EXPECT_EQ(found.record, record);
  // A missing file is an answer of its own, distinct from a failure.
  EXPECT_EQ(FetchOn(visitor, resolving, "ua-never-hosted").outcome, FetchOutcome::NotFound);

  // What the server holds is outside input: another id's record, or no record at all.
  std::filesystem::copy_file(onServer, server.Root() / "root" / "cloudAnchors" / "ua-other.json");
  // The copied file still carries the id ua-7f3c_01 inside, which does not match the id asked for.
  EXPECT_EQ(FetchOn(visitor, resolving, "ua-other").outcome, FetchOutcome::Failed);
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // fetch starts.
  std::ofstream(server.Root() / "root" / "cloudAnchors" / "ua-junk.json") << "<html>not a record</html>";
  EXPECT_EQ(FetchOn(visitor, resolving, "ua-junk").outcome, FetchOutcome::Failed);
  // 65,536 spaces: a long body without a record has to end as Failed too.
  std::ofstream(server.Root() / "root" / "cloudAnchors" / "ua-huge.json") << std::string(64 * 1024, ' ');
  EXPECT_EQ(FetchOn(visitor, resolving, "ua-huge").outcome, FetchOutcome::Failed);
}

TEST(CloudStorageAnchorService, AnIdThatIsNoIdNeverReachesTheServerAndNoBackendFails) {
  Device device;
  // Nothing listens there: a request that went out would come back as a network failure.
  auto backend = std::make_shared<Cloud::WebDavCloudBackend>(*device.world, "http://127.0.0.1:9/");
  CloudStorageAnchorService service(*device.world, [backend] { return backend; });
  HostedAnchorRecord record;
  record.expiry = "2027-12-20T14-05-09Z";
  // A step up out of the folder, a path separator, an empty id and a space.
  for (const char* id : {"../guides/x", "a/b", "", "a b"}) {
    record.id = id;
    EXPECT_FALSE(StoreOn(device, service, record)) << id;
    // NotFound, where a request to the dead address would have given Failed, shows that nothing
    // was sent.
    EXPECT_EQ(FetchOn(device, service, id).outcome, FetchOutcome::NotFound) << id;
  }

  // With a null backend the callback still has to be called, or the wait inside StoreOn() would
  // fail.
  CloudStorageAnchorService none(*device.world, [] { return std::shared_ptr<Cloud::ICloudBackend>(); });
  // A well-formed id, so the refusal can only come from the lack of a backend.
  record.id = "ua-1";
  EXPECT_FALSE(StoreOn(device, none, record));
  EXPECT_EQ(FetchOn(device, none, "ua-1").outcome, FetchOutcome::Failed);
}

}  // namespace
}  // namespace Mirvel::Platform::AR
