// The venue's events feed: any text either names one event within the
// coming year, names none, or is refused with a reason.
#include <tuple>

#include "FuzzSupport.h"
#include "data/EventsFeed.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  // The clock is fixed, so an input gives the same outcome on every run. Late December puts the
  // year's end inside the window, so the date checks must hold across it.
  Engine::DateTime now;
  now.year = 2026;
  now.month = 12;
  now.day = 28;
  now.hour = 10;
  const Data::EventsFeedChoice choice = Data::ChooseNextEvent(Fuzz::Text(data, size), now);
  switch (choice.result) {
    case Data::EventsFeedReadResult::Unreadable:
      MIRVEL_FUZZ_CHECK(!choice.error.empty(), "a refused feed without a reason");
      break;
    case Data::EventsFeedReadResult::NoEvent:
      MIRVEL_FUZZ_CHECK(!choice.event, "no event, yet one was chosen");
      break;
    case Data::EventsFeedReadResult::Found: {
      // Has to come before the dereference below, which is undefined on an empty optional.
      MIRVEL_FUZZ_CHECK(choice.event.has_value(), "found without an event");
      const Data::FeedEvent& e = *choice.event;
      // Tuples compare year first, then month, then day: 2027-01-03 counts as later than
      // 2026-12-28 despite its smaller month. Today itself fails, while the same day next year
      // still passes.
      const bool after = std::tie(e.year, e.month, e.day) > std::make_tuple(2026, 12, 28);
      const bool within = std::tie(e.year, e.month, e.day) <= std::make_tuple(2027, 12, 28);
      MIRVEL_FUZZ_CHECK(after && within, "an event outside the coming year");
      MIRVEL_FUZZ_CHECK(e.hour >= 0 && e.hour < 24 && e.minute >= 0 && e.minute < 60, "a start time out of range");
      break;
    }
  }
  return 0;
}
