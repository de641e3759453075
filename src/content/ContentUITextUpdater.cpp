/*
 * Turns values into text and sends it through SetText to the text element, and passes slider
 * values on. Decimal numbers take their digits from the value and their form from the current
 * culture; whole numbers and times do not use the culture. A missing text element or slider makes
 * the call do nothing, and GetText then returns an empty string.
 */
#include "content/ContentUITextUpdater.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/CloneMap.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "platform/localization/Culture.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Content {

ContentUITextUpdater::ContentUITextUpdater(const ContentUITextUpdater& other)
    : Engine::Component(other), textcomponet(other.textcomponet), slider(other.slider) {}

void ContentUITextUpdater::OnCloned(const Engine::CloneMap& map) {
  textcomponet = map.Map(textcomponet);
  slider = map.Map(slider);
}

void ContentUITextUpdater::SetText(const std::string& text) {
  Engine::Text* target = textcomponet.Get();
  if (!target) return;
  target->SetParseEscapeCharacters(true);
  target->SetText(text);
}

void ContentUITextUpdater::SetNumberText(int value) { SetText(std::to_string(value)); }

void ContentUITextUpdater::SetNumberText(float value) {
  if (!std::isfinite(value)) {
    SetText(std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity");
    return;
  }
  // As many decimals as the shortest text that reads back as the same float.
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
  const std::string plain = ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
  const auto point = plain.find('.');
  const std::size_t decimals = point == std::string::npos ? 0 : plain.size() - point - 1;
  // Widening to double brings in extra digits, as 0.1f becomes 0.10000000149, so the pattern
  // limits them. Here 0.1f gives "0.1", one decimal and the pattern "0.#"; 2.25 gives "0.##" and 3
  // gives "0".
  const std::string pattern = decimals == 0 ? "0" : "0." + std::string(decimals, '#');
  const auto culture = Platform::Localization::LocalizationManager::Of(GetWorld()).CurrentCulture();
  const std::string shown = culture.FormatNumber(static_cast<double>(value), pattern);
  SetText(shown.empty() ? plain : shown);
}

std::string ContentUITextUpdater::TimeText(float seconds) {
  // NaN and infinity count as 0 and read "00:00".
  const double t = std::isfinite(seconds) ? static_cast<double>(seconds) : 0.0;
  // The sign is taken off before the split, so both parts are cut toward zero: -75.4 gives 1 and
  // 15, then "-01:15". Minutes do not roll over into hours: 3600 reads "60:00".
  const double whole = std::fabs(t);
  const long long m = static_cast<long long>(whole / 60.0);
  const long long s = static_cast<long long>(whole - 60.0 * static_cast<double>(m));
  const std::string sign = t < 0 ? "-" : "";
  const std::string minutes = sign + (m < 10 ? "0" : "") + std::to_string(m);
  const std::string secs = (s < 10 ? "0" : "") + std::to_string(s);
  return minutes + ":" + secs;
}

void ContentUITextUpdater::SetTimeText(float seconds) { SetText(TimeText(seconds)); }

std::string ContentUITextUpdater::GetText() const {
  const Engine::Text* target = textcomponet.Get();
  return target ? target->GetText() : std::string();
}

void ContentUITextUpdater::SetSliderValue(float value) {
  if (Engine::Slider* s = slider.Get()) s->SetValue(value);
}

void ContentUITextUpdater::IncreaseSliderValueBy(float value) {
  if (Engine::Slider* s = slider.Get()) s->SetValue(s->Value() + value);
}

}  // namespace Mirvel::Content
