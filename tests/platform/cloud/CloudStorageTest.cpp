// The storage behaviour every cloud backend keeps, run against each backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "CloudStorageTestSupport.h"
#include "WebDavServer.h"
#include "platform/cloud/FolderCloudBackend.h"
#include "platform/cloud/WebDavCloudBackend.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Platform::Cloud {
namespace {

namespace fs = std::filesystem;
using Testing::Device;

// One way to make a backend. make runs in SetUp, so a test never sees objects left by an earlier
// one through its backend. The name ends up in the test's name, so it must be unique and hold just
// letters, digits or underscores, as GoogleTest demands.
struct BackendCase {
  std::string name;
  // A backend of `device` (with what it needs kept in `keep`), or none with
  // the reason the case is skipped.
  std::function<std::shared_ptr<ICloudBackend>(Device&, std::string& skipReason, std::shared_ptr<void>& keep)> make;
};

// Binary mode keeps "\r\n" and zero bytes as given on platforms that translate line ends. The
// stream is a temporary, closed at the end of the statement, so the bytes are on disk before the
// next call reads them.
void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that isn't there reads as "<missing>", so a comparison fails with a readable text instead
// of throwing on an empty optional.
std::string Read(const fs::path& path) { return Storage::ReadWholeFile(path).value_or("<missing>"); }

class CloudStorage : public ::testing::TestWithParam<BackendCase> {
 protected:
  // A skip raised here also keeps the test body from running, so the tests can use *backend
  // without checking it.
  void SetUp() override {
    std::string reason;
    backend = GetParam().make(device, reason, keep);
    if (!backend) GTEST_SKIP() << reason;
  }
  fs::path Local(const std::string& name) const { return device.world->DataFolder() / name; }

  // The order of these three members matters. They are destroyed in reverse: first the fixture's
  // hold on the backend, then the device whose world the backend was given, and last the server it
  // talks to.
  std::shared_ptr<void> keep;  // the server, outliving the device's backend
  Device device;
  std::shared_ptr<ICloudBackend> backend;
};

TEST_P(CloudStorage, AFileGoesUpAndComesBackByteForByte) {
  // 17 bytes that text handling would spoil: a two-byte UTF-8 letter, a CR LF pair and a zero
  // byte. The zero is added as its own string because a literal would end at it when converted.
  const std::string bytes = std::string("{\"a\": \"\xC3\xA4\"}\r\n") + std::string(1, '\0') + "end";
  Write(Local("up.json"), bytes);
  ASSERT_TRUE(device.Upload(*backend, Local("up.json"), "guides/guide@example.org/varevedodosDatabase.json").error.Ok());
  // The leading slash is on purpose: with or without it, the path names the same object.
  const auto down = device.Download(*backend, "/guides/guide@example.org/varevedodosDatabase.json", Local("down.json"));
  ASSERT_TRUE(down.error.Ok()) << down.error.message;
  EXPECT_EQ(Read(Local("down.json")), bytes);
  const auto got = device.Get(*backend, "guides/guide@example.org/varevedodosDatabase.json");
  EXPECT_EQ(got.bytes, bytes);
}

TEST_P(CloudStorage, AMissingObjectIsNotFoundWith404AndTheLocalFileStays) {
  // The target exists before the download, so a backend that empties or removes it before knowing
  // the answer is caught below.
  Write(Local("kept.json"), "old");
  const auto down = device.Download(*backend, "guides/nobody@example.org/varevedodosDatabase.json", Local("kept.json"));
  EXPECT_EQ(down.error.code, CloudErrorCode::NotFound);
  EXPECT_EQ(down.error.httpStatus, 404);
  EXPECT_EQ(Read(Local("kept.json")), "old");
  // Removing what isn't there is an error and not a silent success; callers who don't mind must
  // accept NotFound themselves.
  EXPECT_EQ(device.Remove(*backend, "guides/nobody@example.org/x").error.code, CloudErrorCode::NotFound);
  EXPECT_EQ(device.Metadata(*backend, "guides/nobody@example.org/x").error.code, CloudErrorCode::NotFound);
}

TEST_P(CloudStorage, PathsThatLeaveTheBucketAreRefusedBeforeAnythingIsSent) {
  // The local file exists, so the uploads below can't fail for want of a source, and
  // InvalidArgument must come from the path.
  Write(Local("up.json"), "x");
  // The zero-byte case passes its length 3, or the string would stop after "a". The last case, a
  // lone slash, is refused although a slash before a real name is accepted in the round-trip test.
  for (const std::string path : std::vector<std::string>{"../outside", "guides/../../etc/passwd", "guides//a", "guides\\a", "a/./b",
                                 std::string("a\nb"), std::string("a\0b", 3), std::string(), std::string("/")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(device.Upload(*backend, Local("up.json"), path).error.code, CloudErrorCode::InvalidArgument);
    EXPECT_EQ(device.Download(*backend, path, Local("d.json")).error.code, CloudErrorCode::InvalidArgument);
  }
  // Checked once after all the paths, as each download aimed at this same file.
  EXPECT_FALSE(fs::exists(Local("d.json")));
}

TEST_P(CloudStorage, DeleteRemovesTheObject) {
  ASSERT_TRUE(device.Put(*backend, "logins.json", "[]").error.Ok());
  EXPECT_TRUE(device.Remove(*backend, "logins.json").error.Ok());
  EXPECT_EQ(device.Get(*backend, "logins.json").error.code, CloudErrorCode::NotFound);
}

TEST_P(CloudStorage, MetadataIsWrittenWithTheObjectAndChangedLater) {
  CloudMetadataChange change;
  change.contentType = "application/json";
  change.custom["tour"] = "city";
  const auto put = device.Put(*backend, "guides/g@example.org/preferences.json", "{}", change);
  ASSERT_TRUE(put.error.Ok()) << put.error.message;
  // This change sets the cache control alone. The type and the custom entry from the first write
  // must survive it, so an update merges into the stored metadata and doesn't replace it.
  CloudMetadataChange later;
  later.cacheControl = "no-cache";
  ASSERT_TRUE(device.ChangeMetadata(*backend, "guides/g@example.org/preferences.json", later).error.Ok());
  const auto read = device.Metadata(*backend, "guides/g@example.org/preferences.json");
  // The metadata is optional even when the call went well, so it is checked before it is
  // dereferenced below.
  ASSERT_TRUE(read.error.Ok() && read.metadata);
  EXPECT_EQ(read.metadata->contentType, "application/json");
  EXPECT_EQ(read.metadata->cacheControl, "no-cache");
  EXPECT_EQ(read.metadata->custom.at("tour"), "city");
  EXPECT_EQ(read.metadata->name, "preferences.json");
  // The two bytes of "{}": changing the metadata leaves the object's size as it was.
  EXPECT_EQ(read.metadata->sizeBytes, 2);
}

TEST_P(CloudStorage, ACancelledTransferLeavesBothSidesAsTheyWere) {
  Write(Local("up.json"), "new");
  ASSERT_TRUE(device.Put(*backend, "a/db.json", "old").error.Ok());
  // Cancelled before either transfer begins, so the outcome doesn't depend on timing. Both
  // directions get the same token, and the side that would be overwritten is checked after each.
  CancellationToken token;
  token.Cancel();
  EXPECT_EQ(device.Upload(*backend, Local("up.json"), "a/db.json", {}, token).error.code, CloudErrorCode::Cancelled);
  EXPECT_EQ(device.Get(*backend, "a/db.json").bytes, "old");
  Write(Local("local.json"), "mine");
  EXPECT_EQ(device.Download(*backend, "a/db.json", Local("local.json"), token).error.code, CloudErrorCode::Cancelled);
  EXPECT_EQ(Read(Local("local.json")), "mine");
  // Another operation's token is its own.
  EXPECT_TRUE(device.Download(*backend, "a/db.json", Local("local.json")).error.Ok());
}

TEST_P(CloudStorage, AFileWhereAFolderShouldBeIsAConflictAndStaysAsItWas) {
  // The object takes the name that the next paths need as a folder. One write goes directly below
  // it and one a level deeper, where a missing folder would have to be made first.
  ASSERT_TRUE(device.Put(*backend, "guides/g@example.org/photos", "a file, not a folder").error.Ok());
  const auto bytes = device.Put(*backend, "guides/g@example.org/photos/one.jpg", "jpeg");
  EXPECT_EQ(bytes.error.code, CloudErrorCode::Conflict) << bytes.error.message;
  EXPECT_EQ(bytes.error.httpStatus, 409);
  Write(Local("two.jpg"), "jpeg");
  EXPECT_EQ(device.Upload(*backend, Local("two.jpg"), "guides/g@example.org/photos/deeper/two.jpg").error.code,
            CloudErrorCode::Conflict);
  // The backend must not make room by replacing the file with a folder.
  EXPECT_EQ(device.Get(*backend, "guides/g@example.org/photos").bytes, "a file, not a folder");
}

TEST_P(CloudStorage, ALargeTransferReportsItsProgressWhileItRuns) {
  // 3,145,745 bytes: big enough to travel in several pieces, with 17 extra so that the size is no
  // whole number of mebibytes.
  const std::string bytes(3 * 1024 * 1024 + 17, 'x');
  Write(Local("big.bin"), bytes);
  // Upload must come first, since the download fetches the object it stored.
  for (const bool up : {true, false}) {
    SCOPED_TRACE(up ? "upload" : "download");
    std::vector<std::uint64_t> reports;
    Testing::Answer a;
    auto progress = [&](std::uint64_t done, std::uint64_t) {
      if (!a.done) reports.push_back(done);  // only those that came before the answer
    };
    // The backend is called directly because the Device helpers pass no progress callback. Each
    // completion sets done, which Wait polls.
    if (up)
      backend->UploadFromFile(Local("big.bin"), "a/big.bin", std::nullopt, progress, {},
                              [&](CloudError e, std::optional<CloudObjectMetadata>) { a.error = e, a.done = true; });
    else
      backend->DownloadToFile("a/big.bin", Local("back.bin"), progress, {}, [&](CloudError e) { a.error = e, a.done = true; });
    ASSERT_TRUE(device.Wait(a));
    ASSERT_TRUE(a.error.Ok()) << a.error.message;
    ASSERT_GT(reports.size(), 1u) << "not only once, at the end";
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    // The full size has to be reported before the answer arrives, since later reports aren't
    // recorded.
    EXPECT_EQ(reports.back(), bytes.size());
  }
  EXPECT_EQ(Read(Local("back.bin")), bytes);
}

std::vector<BackendCase> Backends() {
  std::vector<BackendCase> cases;
  // Needs neither a server nor a skip reason. The cloud folder lies inside the device's own data
  // folder, so tests don't share objects.
  cases.push_back({"Folder", [](Device& device, std::string&, std::shared_ptr<void>&) -> std::shared_ptr<ICloudBackend> {
                     return std::make_shared<FolderCloudBackend>(*device.world, device.world->DataFolder() / "cloud");
                   }});
  // A server that can't start gives a null backend and its reason, which SetUp turns into a skip.
  // The account given to the server matches the backend's credentials, so the shared tests needn't
  // sign in. Storing the server in keep holds it alive after this function returns.
  cases.push_back({"WebDav", [](Device& device, std::string& why, std::shared_ptr<void>& keep) -> std::shared_ptr<ICloudBackend> {
                     auto server = std::make_shared<Testing::WebDavServer>();
                     if (!server->Start({{"device", "device-pass"}}, why)) return nullptr;
                     keep = server;
                     return std::make_shared<WebDavCloudBackend>(*device.world, server->Address(),
                                                                 WebDavCredentials{"device", "device-pass"});
                   }});
  return cases;
}

// Each TEST_P runs once per case, under names such as
// Backends/CloudStorage.DeleteRemovesTheObject/WebDav. A new backend needs just another entry in
// Backends() to get the whole set.
INSTANTIATE_TEST_SUITE_P(Backends, CloudStorage, ::testing::ValuesIn(Backends()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace Mirvel::Platform::Cloud
