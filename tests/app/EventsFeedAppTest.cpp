/*
 * Serves a one-event XML feed from a loopback server, starts the main scene and waits for the
 * transcript to announce that event. The route, the site setting and the wall clock are in place
 * before the scene starts.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/AppCensus.h"
#include "app/AppTestDevice.h"
#include "app/Transcript.h"
#include "data/GetInfoFromTheasoftXML.h"
#include "platform/net/LoopbackServer.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::App {
namespace {

bool Said(Engine::World& world, const std::string& part) {
  for (const auto& line : Transcript::Of(world).Lines())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

TEST(EventsFeedApp, TheMapAnnouncesTheVenuesNextEventFromItsFeed) {
  Mirvel::Testing::LoopbackServer server;
  const std::string feed =
      "<export><event><date value=\"08.01.2027\"><starttime value=\"19:30:00\"/></date><title><maintitle>"
      "<content>Der Sturm</content></maintitle></title><venue><name><content>Kammerspiele Quellmoor</content>"
      "</name></venue></event></export>";
  server.SetRoute("/data-exports/events.xml", 200, feed);
  Device d([&](General::ProjectConfiguration& c) { c.eventsFeedSite = server.Url(""); });
  Engine::DateTime start;
  // The start is eleven days before the event and across a year change.
  start.year = 2026;
  start.month = 12;
  start.day = 28;
  start.hour = 9;
  d.world.GetClock().SetWallClockStart(Engine::Clock::ToUnixMillis(start));
  d.StartMainSceneOnly();

  // Waiting for the bare prefix lets a wrongly worded line fail the next check at once.
  EXPECT_TRUE(d.world.PumpUntil([&] { return Said(d.world, "events: "); }, 20.0));
  EXPECT_TRUE(Said(d.world, "events: Der Sturm | Quellmoor | Friday, 8.1. 19:30 UHR"));
  EXPECT_EQ(Platform::Storage::ReadWholeFile(d.world.DataFolder() / "events.xml").value_or(""), feed);
  const std::vector<std::string> gaps = Census::TakeCensus(d.world);
  // The message is built only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(gaps.empty()) << gaps.front();
}

}  // namespace
}  // namespace Mirvel::App
