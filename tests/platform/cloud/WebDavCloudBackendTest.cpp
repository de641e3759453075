// What only the networked backend does: sign-in by HTTP authentication
// against the real server, and its metadata and property forms.
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "CloudStorageTestSupport.h"
#include "WebDavServer.h"
#include "platform/cloud/WebDavCloudBackend.h"

namespace Mirvel::Platform::Cloud {
namespace {

using Testing::Device;

TEST(WebDavCloudBackend, SignsInWithTheAccountsCredentialsAndRefusesWrongOnes) {
  Testing::WebDavServer server;
  std::string why;
  // Where the server can't run, the test is skipped with the reason and doesn't count as a
  // failure.
  if (!server.Start({{"guide@example.org", "tour-Pass-1"}}, why)) GTEST_SKIP() << why;
  Device device;
  // Built without credentials, so what this backend may do depends on SignIn alone.
  WebDavCloudBackend backend(*device.world, server.Address());
  const auto refused = device.SignIn(backend, "guide@example.org", "wrong");
  EXPECT_EQ(refused.error.code, CloudErrorCode::Unauthorized);
  EXPECT_EQ(refused.error.message.find("wrong") != std::string::npos, true);
  EXPECT_FALSE(backend.CurrentUser().has_value());
  // Without an account nothing may be stored.
  EXPECT_EQ(device.Put(backend, "a.json", "{}").error.code, CloudErrorCode::Unauthorized);

  // The server knows the account in lower case. The capitals typed here must not matter, and the
  // user reported is the lower-case form.
  const auto ok = device.SignIn(backend, "Guide@Example.org", "tour-Pass-1");
  ASSERT_TRUE(ok.error.Ok()) << ok.error.message;
  EXPECT_EQ(ok.user->email, "guide@example.org");
  ASSERT_TRUE(device.Put(backend, "guides/guide@example.org/varevedodosDatabase.json", "{\"v\": 1}").error.Ok());
  EXPECT_EQ(device.Get(backend, "guides/guide@example.org/varevedodosDatabase.json").bytes, "{\"v\": 1}");
  // Signing out drops the credentials: the object read a moment ago is still there, yet the answer
  // is Unauthorized and not NotFound.
  backend.SignOut();
  EXPECT_EQ(device.Get(backend, "guides/guide@example.org/varevedodosDatabase.json").error.code,
            CloudErrorCode::Unauthorized);
}

// The refusal comes from the backend itself. InvalidArgument, where a failed connection would give
// Network, shows that the address was turned down before any attempt to connect.
TEST(WebDavCloudBackend, APasswordIsNeverSentOverPlainHttpToAnotherMachine) {
  Device device;
  // A documentation address: nothing answers there, and nothing may be sent.
  WebDavCloudBackend backend(*device.world, "http://192.0.2.10/dav/", WebDavCredentials{"device", "device-pass"});
  const auto answer = device.Get(backend, "a.json");
  EXPECT_EQ(answer.error.code, CloudErrorCode::InvalidArgument);
  // The message has to point to https as the way out, and must not repeat the password it was
  // protecting.
  EXPECT_NE(answer.error.message.find("https"), std::string::npos) << answer.error.message;
  EXPECT_EQ(answer.error.message.find("device-pass"), std::string::npos);
  // Credentials given at sign-in fall under the same rule as those given to the constructor.
  const auto signIn = device.SignIn(backend, "guide@example.org", "tour-Pass-1");
  EXPECT_EQ(signIn.error.code, CloudErrorCode::InvalidArgument);
}

TEST(WebDavCloudBackend, BytesTravelAsOctetStream) {
  // A capturing server: what the PUT carried (the real server keeps no header to ask).
  httplib::Server server;
  // The handler runs on the server's threads while the test reads the list on its own, so both
  // take this lock.
  std::mutex mutex;
  std::vector<std::string> types;
  // Runs before any route is looked up. Returning Handled ends the request there, so every request
  // gets 201 whatever its method or path.
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    // The backend also sends requests other than the PUT, and their types would spoil the exact
    // comparison at the end.
    if (req.method == "PUT") {
      std::lock_guard lock(mutex);
      types.push_back(req.get_header_value("Content-Type"));
    }
    res.status = 201;
    return httplib::Server::HandlerResponse::Handled;
  });
  // Binding is separate from listening so that the free port the system picked is known before the
  // thread starts and the backend's address is built.
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&] { server.listen_after_bind(); });
  Device device;
  {
    // The inner block ends the backend while the server is still running. Put returns after its
    // wait, so the PUT has been seen by then.
    WebDavCloudBackend backend(*device.world, "http://127.0.0.1:" + std::to_string(port) + "/");
    // (This server knows no PROPFIND, so reading the metadata back fails: only the PUT counts here.)
    device.Put(backend, "a.bin", std::string("k=v&x=1"));
  }
  // stop must come before join: listen_after_bind returns once the server is stopped, and joining
  // first would wait forever.
  server.stop();
  thread.join();
  std::lock_guard lock(mutex);
  // Compares the whole list, so a PUT sent twice fails too. The body looks like form data, but its
  // type must not be guessed from that.
  EXPECT_EQ(types, (std::vector<std::string>{"application/octet-stream"}));
}

// With no connection there is no HTTP status to translate, so the failure must surface as Network
// and not as a missing object.
TEST(WebDavCloudBackend, AnUnreachableServerIsANetworkError) {
  Device device;
  WebDavCloudBackend backend(*device.world, "http://127.0.0.1:9/");
  const auto answer = device.Get(backend, "a.json");
  EXPECT_EQ(answer.error.code, CloudErrorCode::Network);
}

TEST(WebDavProperties, ThePropPatchBodyAndThePropFindAnswer) {
  CloudMetadataChange change;
  change.contentType = "application/json";
  change.custom["tour"] = "a<b";
  // Each property travels in its own D:set. Custom keys get the prefix x-, which keeps them apart
  // from built-in names such as ContentType, and values are escaped: a<b becomes a&lt;b.
  EXPECT_EQ(WebDavCloudBackend::PropPatchBody(change),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propertyupdate xmlns:D=\"DAV:\" xmlns:M=\"urn:mirvel:\">"
            "<D:set><D:prop><M:ContentType>application/json</M:ContentType></D:prop></D:set>"
            "<D:set><D:prop><M:x-tour>a&lt;b</M:x-tour></D:prop></D:set></D:propertyupdate>");
  // A key with blanks can't be an XML element name. The whole body is then refused, rather than
  // sent without that entry.
  change.custom["not a name"] = "x";
  EXPECT_FALSE(WebDavCloudBackend::PropPatchBody(change).has_value());

  const std::string answer =
      "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/a/b.json</D:href>"
      "<D:propstat><D:prop><D:getcontentlength>12</D:getcontentlength>"
      "<D:getlastmodified>Mon, 28 Dec 2026 03:35:16 GMT</D:getlastmodified>"
      "<D:creationdate>2026-12-28T04:35:16.250+01:00</D:creationdate>"
      "<ContentType xmlns=\"urn:mirvel:\">text/plain</ContentType><x-tour xmlns=\"urn:mirvel:\">city</x-tour>"
      "<x-other xmlns=\"urn:elsewhere:\">no</x-other></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
      "<D:propstat><D:prop><x-gone xmlns=\"urn:mirvel:\">no</x-gone></D:prop><D:status>HTTP/1.1 404 Not Found</D:status>"
      "</D:propstat></D:response></D:multistatus>";
  // Properties are matched by namespace and not by prefix: ContentType carries its own xmlns here.
  // x-other belongs to a foreign namespace and x-gone sits in a block with status 404, so neither
  // may appear in custom.
  const auto m = WebDavCloudBackend::ParsePropFind(answer, "a/b.json");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->sizeBytes, 12);
  EXPECT_EQ(m->updatedTimeMillis, 1798428916000LL);
  // 04:35:16.250 at +01:00 is 03:35:16.250 GMT. The expected value ends in 916000, so the quarter
  // second is dropped.
  EXPECT_EQ(m->creationTimeMillis, 1798428916000LL) << "the same moment, written with an offset";
  EXPECT_EQ(m->contentType, "text/plain");
  EXPECT_EQ(m->custom, (std::map<std::string, std::string>{{"tour", "city"}}));
  EXPECT_EQ(m->name, "b.json");
  // Well-formed markup that isn't a multistatus gives no metadata, not an empty one.
  EXPECT_FALSE(WebDavCloudBackend::ParsePropFind("<html/>", "a").has_value());
}

// A size is digits only and in range; anything else is no size (0).
TEST(WebDavProperties, AContentLengthIsReadOnlyWhenItIsAPlainNumber) {
  // Blanks around the digits are trimmed, but a sign, an exponent, a hex prefix or trailing
  // letters make the text no number. The largest signed 64-bit value still counts; one more is out
  // of range and gives 0, not a wrapped or clamped size.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"12", 12},  {" 7 ", 7}, {"-5", 0}, {"12abc", 0}, {"", 0}, {"+3", 0}, {"1e3", 0},
      {"9223372036854775807", 9223372036854775807LL}, {"9223372036854775808", 0}, {"0x10", 0},
  };
  for (const auto& [text, size] : cases) {
    const std::string answer = std::string("<D:multistatus xmlns:D=\"DAV:\"><D:response><D:propstat><D:prop>") +
                               "<D:getcontentlength>" + text + "</D:getcontentlength></D:prop>" +
                               "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>";
    const auto m = WebDavCloudBackend::ParsePropFind(answer, "a");
    // A bad length costs just the size: the rest of the answer is still accepted.
    ASSERT_TRUE(m) << text;
    EXPECT_EQ(m->sizeBytes, size) << text;
  }
}

TEST(WebDavProperties, AnAnswerNestedTooDeeplyIsRefused) {
  std::string deep = "<D:multistatus xmlns:D=\"DAV:\"><D:response>";
  // 20,000 open elements, none of them closed. The parser has to come back with no value however
  // deep the answer goes.
  for (int i = 0; i < 20000; ++i) deep += "<D:prop>";
  EXPECT_FALSE(WebDavCloudBackend::ParsePropFind(deep, "a").has_value());
}

}  // namespace
}  // namespace Mirvel::Platform::Cloud
