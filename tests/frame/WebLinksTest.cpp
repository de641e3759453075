/*
 * Fixes which addresses count as web links and as text links, and what opening one does. Tables
 * feed the two predicates; the open functions run against a simulated device that records opened
 * addresses, while refusals are read from the world's log. Text links are the wider set, adding
 * mail and phone addresses to the web ones.
 */
#include <gtest/gtest.h>

#include "engine/World.h"
#include "frame/WebLinks.h"
#include "platform/device/SimulatedDevice.h"

namespace Mirvel::General::Testing {
namespace {

TEST(WebLinks, OnlyHttpAndHttpsAddressesWithAHostAreWebLinks) {
  struct Case {
    const char* address;
    bool web;
  };
  // The scheme is matched without regard to case, and the two slashes and a host are required. A
  // space or line break refuses the whole address.
  const Case cases[] = {
      {"https://example.org/podcast?ep=3", true},
      {"HTTP://Example.org", true},
      {"http://[::1]:8080/", true},
      {"http://", false},
      {"https:///path", false},
      {"https:example.org", false},
      {"https://exa mple.org", false},
      {"https://example.org/\n", false},
      {"ftp://example.org", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"intent://scan/#Intent;scheme=zxing;end", false},
      {"example.org", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWebLink(c.address), c.web) << c.address;
    EXPECT_EQ(IsTextLink(c.address), c.web) << "every web link is a text link: " << c.address;
  }
}

TEST(WebLinks, OpenWebLinkOpensWebAddressesAndLogsARefusalByItsSchemeOnly) {
  Engine::World world;
  auto& device = Platform::Device::SimulatedDevice::Of(world);
  EXPECT_TRUE(OpenWebLink(world, "https://example.org/home"));
  EXPECT_FALSE(OpenWebLink(world, "javascript:steal(document.cookie)"));
  // No scheme at all is a refusal too, and it accounts for the second of the two warnings counted
  // below.
  EXPECT_FALSE(OpenWebLink(world, "kt.homemode"));
  ASSERT_EQ(device.openedURLs.size(), 1u);
  EXPECT_EQ(device.openedURLs[0], "https://example.org/home");
  EXPECT_TRUE(world.GetLog().Contains("scheme \"javascript\""));
  EXPECT_FALSE(world.GetLog().Contains("cookie")) << "the rest of the address stays out of the log";
  EXPECT_EQ(world.GetLog().Count(Engine::LogLevel::Warning), 2u);
}

TEST(WebLinks, TextLinksAlsoOpenMailAndPhoneAddresses) {
  struct Case {
    const char* address;
    bool text;
  };
  // Scheme case is ignored here as well, tel: needs something after the colon, and sms: is not
  // among the accepted schemes.
  const Case cases[] = {
      {"mailto:info@example.org", true}, {"MAILTO:info@example.org?subject=Tour", true},
      {"tel:+49301234567", true},        {"tel:", false},
      {"mailto:a b@example.org", false}, {"sms:+49301234567", false},
      {"javascript:alert(1)", false},    {"file:///etc/passwd", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTextLink(c.address), c.text) << c.address;
    EXPECT_FALSE(IsWebLink(c.address)) << c.address;
  }
  Engine::World world;
  auto& device = Platform::Device::SimulatedDevice::Of(world);
  EXPECT_TRUE(OpenTextLink(world, "tel:+49301234567"));
  // The same number is refused as a web link, so the single opened address comes from
  // OpenTextLink.
  EXPECT_FALSE(OpenWebLink(world, "tel:+49301234567")) << "buttons and podcasts stay on the web";
  EXPECT_FALSE(OpenTextLink(world, "intent://scan/#Intent;end"));
  ASSERT_EQ(device.openedURLs.size(), 1u);
  EXPECT_EQ(device.openedURLs[0], "tel:+49301234567");
  EXPECT_TRUE(world.GetLog().Contains("scheme \"intent\""));
}

}  // namespace
}  // namespace Mirvel::General::Testing
