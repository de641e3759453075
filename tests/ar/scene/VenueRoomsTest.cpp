/*
 * Checks that a venue description in JSON becomes a list of rooms and that a floor position leads
 * to the right room. One test parses a valid venue and queries points in it; the other feeds
 * faulty texts and expects a refusal with an error message.
 */
#include "ar/scene/VenueRooms.h"

#include <gtest/gtest.h>

namespace Mirvel::ARScene {
namespace {

constexpr const char* kVenue = R"({"rooms": [
  {"id": "Foyer", "center": [0, 0, 0], "size": [8, 20, 8], "station": "001", "sign": "Venue.Foyer.Title"},
  {"id": "Gallery", "center": [0, 0, -8], "size": [8, 20, 8], "station": "002"},
  {"id": "Niche", "center": [3, 0, -3], "size": [2, 3, 2], "station": "003"}]})";

TEST(VenueRooms, ReadsRoomsAndFindsTheRoomUnderThePhone) {
  std::string error;
  const auto venue = VenueRooms::Parse(kVenue, error);
  ASSERT_TRUE(venue) << error;
  ASSERT_EQ(venue->rooms.size(), 3u);
  EXPECT_EQ(venue->rooms[0].sign, "Venue.Foyer.Title");
  // A room without a sign is accepted and gets an empty string.
  EXPECT_EQ(venue->rooms[1].sign, "");
  struct Case {
    float x, z;
    const char* room;
  };
  // (0.5, -3.5) is about 2.5 from the niche's centre and 3.5 from the foyer's, yet the foyer is
  // the answer: only rooms that contain the point compete by distance. (0, 20) lies in no room, so
  // RoomAt returns null.
  for (const Case c : {Case{0, 1, "Foyer"}, Case{0, -9, "Gallery"}, Case{0, 20, ""},
                       // Inside both the foyer and the niche: the nearer centre.
                       Case{3, -3, "Niche"}, Case{0.5f, -3.5f, "Foyer"}}) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
    const VenueRoom* room = venue->RoomAt(c.x, c.z);
    EXPECT_EQ(room ? room->id : std::string(), c.room);
  }
}

// Among the rules broken are a centre with two numbers, a zero size, a one-digit station and a
// repeated id.
TEST(VenueRooms, RefusesWhatBreaksTheRules) {
  const char* bad[] = {
      "not json",
      R"({"rooms": {}})",
      R"({"rooms": [{"id": "../x", "center": [0,0,0], "size": [1,1,1], "station": "001"}]})",
      R"({"rooms": [{"id": "A", "center": [0,0], "size": [1,1,1], "station": "001"}]})",
      R"({"rooms": [{"id": "A", "center": [0,0,0], "size": [1,0,1], "station": "001"}]})",
      R"({"rooms": [{"id": "A", "center": [0,0,0], "size": [1,1,1], "station": "1"}]})",
      R"({"rooms": [{"id": "A", "center": [0,0,0], "size": [1,1,1], "station": "001"},
                    {"id": "A", "center": [0,0,0], "size": [1,1,1], "station": "002"}]})",
      R"({"rooms": [{"id": "A", "center": [0,0,0], "size": [1,1,1], "station": "001", "sign": 5}]})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(VenueRooms::Parse(text, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace Mirvel::ARScene
