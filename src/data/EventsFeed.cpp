/*
 * Turns the feed's text into one event, or into a reason why it cannot be read. ChooseNextEvent
 * collects all event elements, checks the date of each, keeps those inside the time window and
 * takes the earliest; only that one has its start time, title and venue read. The other two public
 * functions then word the venue and the date for display. Nothing is kept between calls, and the
 * current time is passed in, so the same input gives the same choice.
 */
#include "data/EventsFeed.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <tuple>
#include <vector>

#include <tinyxml2.h>

#include "engine/InputNesting.h"
#include "platform/localization/Culture.h"

namespace Mirvel::Data {
namespace {

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// The first element named `name` anywhere below `parent`, in document order.
const XMLElement* FirstBelow(const XMLElement* parent, const char* name) {
  // Looks through a child's whole subtree before its next sibling, so a deeply nested match can
  // come before a shallower one. The parent itself is not tested.
  for (const XMLElement* child = parent->FirstChildElement(); child; child = child->NextSiblingElement()) {
    if (std::string_view(child->Name()) == name) return child;
    if (const XMLElement* found = FirstBelow(child, name)) return found;
  }
  return nullptr;
}

// Unlike FirstBelow it also goes down into matches, so an element nested in another of the same
// name is listed too, after the outer one.
void EveryBelow(const XMLElement* parent, const char* name, std::vector<const XMLElement*>& out) {
  for (const XMLElement* child = parent->FirstChildElement(); child; child = child->NextSiblingElement()) {
    if (std::string_view(child->Name()) == name) out.push_back(child);
    EveryBelow(child, name, out);
  }
}

// The element's own text (its text and CDATA children, joined).
std::string TextOf(const XMLElement* element) {
  std::string text;
  for (const XMLNode* node = element->FirstChild(); node; node = node->NextSibling()) {
    if (const tinyxml2::XMLText* part = node->ToText()) text += part->Value();
  }
  return text;
}

// The text at the end of a path of first-below steps, or nothing.
std::optional<std::string> TextAt(const XMLElement* from, std::initializer_list<const char*> path) {
  const XMLElement* at = from;
  for (const char* name : path) {
    // Each step settles on the first match and does not go back: if the first "title" has no
    // "maintitle" below it, a later "title" is not tried. An element that exists but is empty
    // gives an empty string, not nothing.
    at = FirstBelow(at, name);
    if (!at) return std::nullopt;
  }
  return TextOf(at);
}

// Digits only, exactly `count` of them, from `text` at `at`.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  // Written even when a later character fails, so callers must not use the value after a false
  // return.
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// The month must be 1 to 12, as it indexes the table; ParseDate tests that before it calls. 2000
// and 2024 are leap years, 1900 is not, so "29.02.2023" is refused.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "dd.MM.yyyy"
bool ParseDate(std::string_view text, int& year, int& month, int& day) {
  if (text.size() != 10 || text[2] != '.' || text[5] != '.') return false;
  if (!Digits(text, 0, 2, day) || !Digits(text, 3, 2, month) || !Digits(text, 6, 4, year)) return false;
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// "HH:mm:ss", 24-hour clock.
bool ParseTime(std::string_view text, int& hour, int& minute) {
  // Seconds must be valid but are not handed back. "24:00:00" and "9:30:00" are both refused, the
  // first for its hour, the second for its length.
  int second = 0;
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  if (!Digits(text, 0, 2, hour) || !Digits(text, 3, 2, minute) || !Digits(text, 6, 2, second)) return false;
  return hour < 24 && minute < 60 && second < 60;
}

using Moment = std::tuple<int, int, int, int, int, int, int>;
// Ordered from the year down to the millisecond, so comparing two tuples compares the times.
Moment MomentOf(const Engine::DateTime& t) {
  return {t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond};
}

// The result needs no setting, as Unreadable is the default of EventsFeedChoice.
EventsFeedChoice Unreadable(std::string error) {
  EventsFeedChoice choice;
  choice.error = std::move(error);
  return choice;
}

}  // namespace

EventsFeedChoice ChooseNextEvent(std::string_view xml, const Engine::DateTime& nowLocal) {
  // Comes before parsing because FirstBelow and EveryBelow recurse once per level of nesting.
  if (!Engine::XmlNestingWithin(xml)) return Unreadable("the events feed is refused: " + Engine::NestingRefusal());
  tinyxml2::XMLDocument document;
  if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
    return Unreadable(std::string("the events feed is no XML document: ") + document.ErrorStr());
  const XMLElement* root = document.RootElement();
  if (!root) return Unreadable("the events feed has no root element");

  std::vector<const XMLElement*> events;
  EveryBelow(root, "event", events);

  const Moment now = MomentOf(nowLocal);
  Engine::DateTime limitTime = nowLocal;
  // On 29 February this gives a day that does not exist, which is harmless: the limit is only
  // compared field by field, so 28 February still lies before it and 1 March after it.
  limitTime.year += 1;
  const Moment limit = MomentOf(limitTime);

  // Points into the parsed document, so candidates are valid only while that document lives; the
  // chosen event's texts are copied out.
  struct Candidate {
    const XMLElement* event;
    const XMLElement* date;
    int year, month, day;
  };
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const XMLElement* date = FirstBelow(events[i], "date");
    const char* value = date ? date->Attribute("value") : nullptr;
    // One bad date makes the whole feed unreadable, even if that event is long past. Events are
    // counted from 1 in the messages.
    if (!value) return Unreadable("event " + std::to_string(i + 1) + " of the events feed has no date value");
    Candidate c{events[i], date, 0, 0, 0};
    if (!ParseDate(value, c.year, c.month, c.day))
      return Unreadable("event " + std::to_string(i + 1) + " of the events feed has the date \"" + value +
                        "\", expected dd.MM.yyyy");
    const Moment midnight{c.year, c.month, c.day, 0, 0, 0, 0};
    // Events count from midnight, so today's are already out. At 18:00 on 14.03.2025 the window
    // runs from 15.03.2025 to 14.03.2026 inclusive, because that last midnight is still before
    // 18:00 a year on.
    if (midnight > now && midnight < limit) candidates.push_back(c);
  }

  EventsFeedChoice choice;
  if (candidates.empty()) {
    choice.result = EventsFeedReadResult::NoEvent;
    return choice;
  }
  // Stable: events of one date keep their order in the document.
  const auto first = std::min_element(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
  });

  FeedEvent event;
  event.year = first->year;
  event.month = first->month;
  event.day = first->day;
  // Searched below the chosen date element, not below the whole event.
  const XMLElement* start = FirstBelow(first->date, "starttime");
  const char* startValue = start ? start->Attribute("value") : nullptr;
  if (!startValue || !ParseTime(startValue, event.hour, event.minute))
    return Unreadable("the next event of the events feed has no start time in the form HH:mm:ss");
  std::optional<std::string> title = TextAt(first->event, {"title", "maintitle", "content"});
  if (!title) return Unreadable("the next event of the events feed has no title/maintitle/content");
  std::optional<std::string> venue = TextAt(first->event, {"venue", "name", "content"});
  if (!venue) return Unreadable("the next event of the events feed has no venue/name/content");
  event.title = std::move(*title);
  event.venueName = std::move(*venue);
  choice.result = EventsFeedReadResult::Found;
  choice.event = std::move(event);
  return choice;
}

std::string VenueText(std::string_view venueName) {
  std::string lower(venueName);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Found anywhere in the name, in any case of letters. A name that holds both words gives the
  // first one tested.
  if (lower.find("brackenfeld") != std::string::npos) return "Brackenfeld";
  if (lower.find("quellmoor") != std::string::npos) return "Quellmoor";
  return std::string(venueName);
}

std::string DateText(const FeedEvent& event, const Platform::Localization::Culture& culture) {
  char time[32];
  // Only the minutes are padded: 5 March at 9:05 gives "5.3." and, on the next line, "9:05 UHR".
  // The longest text for a parsed event has 16 characters, well within the buffer.
  std::snprintf(time, sizeof time, "%d.%d.\n%d:%02d UHR", event.day, event.month, event.hour, event.minute);
  return culture.WeekdayName(event.year, event.month, event.day) + ", " + time;
}

}  // namespace Mirvel::Data
