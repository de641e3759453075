/*
 * Fills a text with the local date and time and presses a button without a tap. For the read-out,
 * each frame builds a key from the language and the minute, and only a new key leads on to ICU,
 * where the wall-clock fields pass through as if they were GMT. The button press runs directly
 * from enabling or later from the scheduler, through the same click method.
 */
#include "ar/scene/ClientContentScripts.h"

#include <cstdio>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include "engine/Button.h"
#include "engine/Clock.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::ARScene {

namespace {

std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The local wall-clock time as ICU's date (milliseconds, read as UTC so no
// time zone moves it again).
UDate AsUDate(const Engine::DateTime& t) {
  UErrorCode status = U_ZERO_ERROR;
  // The calendar takes ownership of the zone it is given, while getGMT returns ICU's shared one,
  // hence the clone.
  icu::GregorianCalendar calendar(icu::TimeZone::getGMT()->clone(), status);
  // ICU counts months from 0, so July, 7 in the clock's date, is passed as 6.
  calendar.set(t.year, t.month - 1, t.day, t.hour, t.minute, t.second);
  // A new calendar starts at the current time and the call above leaves its milliseconds alone, so
  // they are cleared here.
  calendar.set(UCAL_MILLISECOND, 0);
  const UDate date = calendar.getTime(status);
  return U_SUCCESS(status) ? date : 0.0;
}

std::string Formatted(icu::DateFormat* format, UDate date) {
  if (!format) return {};
  // Must be the zone AsUDate used: in a device zone of UTC+2, 14:30 would otherwise be shown as
  // 16:30.
  format->setTimeZone(*icu::TimeZone::getGMT());
  icu::UnicodeString out;
  format->format(date, out);
  return Utf8(out);
}

}  // namespace

std::string SetVHSDateTime::Format(const std::string& languageCode, const Engine::DateTime& now) {
  const icu::Locale locale(languageCode.c_str());
  const UDate date = AsUDate(now);
  std::unique_ptr<icu::DateFormat> time(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
  std::unique_ptr<icu::DateFormat> day(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(locale, status);
  std::string weekday;
  if (U_SUCCESS(status)) {
    int32_t count = 0;
    const icu::UnicodeString* names = symbols.getShortWeekdays(count);
    UErrorCode calendarStatus = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::getGMT()->clone(), calendarStatus);
    calendar.setTime(date, calendarStatus);
    // Days run from 1 for Sunday to 7 for Saturday, and ICU's name array leaves entry 0 unused, so
    // the index needs no offset: Wednesday is 4 in both.
    const int32_t index = calendar.get(UCAL_DAY_OF_WEEK, calendarStatus);
    if (U_SUCCESS(calendarStatus) && names && index >= 0 && index < count) weekday = Utf8(names[index]);
  }
  return Formatted(time.get(), date) + "\n" + weekday + " " + Formatted(day.get(), date);
}

void SetVHSDateTime::Update() {
  Engine::Text* target = text.Get();
  if (!target) return;
  const Engine::DateTime now = GetWorld().GetClock().LocalNow();
  const std::string language = Platform::Localization::LocalizationManager::Of(GetWorld()).CurrentLanguage();
  char minute[64];
  // Seconds are left out, so 14:05:00 to 14:05:59 give one key; the language is in it so that a
  // switch within the minute still formats again.
  std::snprintf(minute, sizeof minute, "%s %04d-%02d-%02d %02d:%02d", language.c_str(), now.year, now.month, now.day,
                now.hour, now.minute);
  // Formatting builds ICU formatters: only when what is shown changes.
  if (shownFor_ == minute) return;
  shownFor_ = minute;
  target->SetText(Format(language.empty() ? "en" : language, now));
}

void AutomaticButtonClick::ClickButton() {
  if (Engine::Button* b = button.Get()) b->OnClick().Raise();
}

void AutomaticButtonClick::OnEnable() {
  // A positive delay takes the other branch whether or not pressOnActivation is set; with no delay
  // and the flag off, nothing is pressed.
  if (pressOnActivation && delay <= 0.0f) {
    ClickButton();
  } else if (delay > 0.0f) {
    // Each enabling presses once more; the presses are not cancelled by a disable.
    pending_ = GetWorld().GetScheduler().After(
        delay,
        [self = Weak<AutomaticButtonClick>()] {
          if (AutomaticButtonClick* me = self.Get()) me->ClickButton();
        },
        Anchor().Flag());
    Own(pending_);
  }
}

void AutomaticButtonClick::OnDestroy() { GetWorld().GetScheduler().Abort(pending_); }

}  // namespace Mirvel::ARScene
