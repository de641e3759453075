// TourCommandData: one guided-tour command: what to do, its parameter, when
// to run it, who sent it and for whom. Made per command and owned by whoever
// holds it (the scheduler holds a deferred one until it runs).
//
// The JSON form travels between devices, compact, members in this order:
//   {"command":4,"param":{"stringParam":null,"floatParam":0.0,"numParam":0,
//    "undoActionParam":null},"schedule":1,"fromPeer":"","toPeer":"",
//    "scheduleEpochTime":1700000000600}
// Enumerations are written as numbers, floats in their shortest form with a
// decimal point ("0.6", "1.0"), non-finite floats as "NaN", "Infinity",
// "-Infinity". The reader takes members in any order, skips unknown ones and
// leaves a missing or null member at its zero value. It refuses, without
// parsing, a text above kMaxCommandTextBytes or nested deeper than
// kMaxCommandNesting, and refuses a member of the wrong kind; it never throws.
// Thread rules: a plain value; ToJson and FromJson on the main thread (the
// undo-action reader belongs to the current world).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "multiuser/TourCommandParam.h"
#include "multiuser/TourCommandType.h"

namespace Mirvel::Multiuser {

// The whole tour database travels in one command, so the bound leaves room for it.
inline constexpr std::size_t kMaxCommandTextBytes = 16u * 1024u * 1024u;
inline constexpr int kMaxCommandNesting = 32;

enum class TourCommandSchedule : std::int32_t {
  runNow = 0,     // run on arrival
  runAtTime = 1,  // run at scheduleEpochTime
};

enum class TourCommandReadError { None, Empty, TooLarge, TooDeep, NotJson, NotAnObject, BadMember };

struct TourCommandReadResult;

struct TourCommandData {
  TourCommandType command = TourCommandType::hello;
  TourCommandParam param;
  TourCommandSchedule schedule = TourCommandSchedule::runNow;
  std::string fromPeer;
  // Empty or blank: every peer.
  std::string toPeer;
  // The agreed moment in Unix milliseconds, UTC.
  std::int64_t scheduleEpochTime = 0;

  std::string ToJson() const;
  static TourCommandReadResult FromJson(std::string_view text);
};

struct TourCommandReadResult {
  std::optional<TourCommandData> command;  // set exactly when error is None
  TourCommandReadError error = TourCommandReadError::None;
  std::string member;  // the refused member, for BadMember
};

// Why a text gave no command, for log lines.
std::string_view TourCommandReadErrorText(TourCommandReadError error);

}  // namespace Mirvel::Multiuser
