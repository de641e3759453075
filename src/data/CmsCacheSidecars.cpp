/*
 * Checks cache sidecars against what they describe before anything uses them. A thumbnail sidecar
 * must parse, hold numbers in range and agree with the byte count of its pixels; a modification
 * time becomes an integer that can be compared directly. Bad input gives an empty optional or the
 * lowest integer.
 */
#include "data/CmsCacheSidecars.h"

#include <cctype>
#include <limits>
#include <nlohmann/json.hpp>

#include "data/DatabaseTimestamp.h"
#include "engine/InputNesting.h"
#include "engine/JsonNumber.h"
#include "platform/media/ImageDecoder.h"

namespace Mirvel::Data {

std::optional<ThumbnailSidecar> ReadThumbnailSidecar(std::string_view text, std::size_t rawBytes) {
  if (!Engine::JsonNestingWithin(text)) return std::nullopt;
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  const auto width = j.find("width");
  const auto height = j.find("height");
  const auto format = j.find("format");
  const auto name = j.find("originalFilename");
  std::int32_t w = 0;
  std::int32_t h = 0;
  std::int32_t f = 0;
  const auto fits = [](const nlohmann::json& v, std::int32_t& value) {
    return Engine::FitJsonNumber(v, value) == Engine::NumberFit::Fits;
  };
  if (width == j.end() || !fits(*width, w) || height == j.end() || !fits(*height, h) || format == j.end() ||
      !fits(*format, f))
    return std::nullopt;
  // The size is tested while still signed: the product below casts to size_t, where a negative
  // number would wrap to a huge one.
  if (!Platform::Media::ImageLimits{}.Allow(w, h)) return std::nullopt;
  if (f != static_cast<int>(Engine::TextureFormat::RGBA32) && f != static_cast<int>(Engine::TextureFormat::ARGB32))
    return std::nullopt;
  // Raw RGBA8 data: anything but exactly width x height pixels is no picture.
  if (rawBytes != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u) return std::nullopt;
  ThumbnailSidecar out;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.format = static_cast<Engine::TextureFormat>(f);
  // The name is optional: a missing or non-text one leaves it empty and the sidecar still counts.
  if (name != j.end() && name->is_string()) out.name = name->get<std::string>();
  return out;
}

// Trimming only narrows the view, so the caller's text stays untouched.
std::int64_t ModifiedMoment(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  const auto moment = DatabaseTimestamp::Parse(text);
  return moment ? *moment : std::numeric_limits<std::int64_t>::min();
}

}  // namespace Mirvel::Data
