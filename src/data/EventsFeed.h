// EventsFeed: the venue's public events list (an XML export of its ticketing
// system) read into the one event to announce: the next one dated after
// today and before a year from now, with its title, venue and start time.
//
// Pure functions on text: the widget (GetInfoFromTheasoftXML) runs them on a
// worker and shows the result. Dates and times are local and read with
// fixed, culture-independent forms ("dd.MM.yyyy", "HH:mm:ss").
// Thread rules: any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/Clock.h"

namespace Mirvel::Platform::Localization {
class Culture;
}

namespace Mirvel::Data {

struct FeedEvent {
  std::string title;
  std::string venueName;
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
};

enum class EventsFeedReadResult {
  Found,       // `event` holds the next event
  NoEvent,     // a readable feed without an event in the coming year
  Unreadable,  // not XML, no root element, or an event that breaks the form
};

struct EventsFeedChoice {
  EventsFeedReadResult result = EventsFeedReadResult::Unreadable;
  std::optional<FeedEvent> event;
  std::string error;  // why the feed was unreadable
};

// Chooses from the feed the first event (by date, then document order) dated
// after `nowLocal`'s day and before the same moment a year on.
EventsFeedChoice ChooseNextEvent(std::string_view xml, const Engine::DateTime& nowLocal);

// The venue as announced: the venue city for the venue's two known houses,
// else the name as it stands.
std::string VenueText(std::string_view venueName);
// "{weekday}, {day}.{month}.\n{hour}:{minute:D2} UHR", the weekday named in
// `culture`.
std::string DateText(const FeedEvent& event, const Platform::Localization::Culture& culture);

}  // namespace Mirvel::Data
