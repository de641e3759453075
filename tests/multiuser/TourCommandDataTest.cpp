// The guided-tour command's JSON form: byte-exact texts for the members,
// numbers and texts that travel, a tolerant reader (order, unknown and
// missing members) and refusals that never throw (malformed, oversized,
// deeply nested).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "data/JsonTextWriter.h"
#include "engine/World.h"
#include "multiuser/TourCommandData.h"

namespace Mirvel::Multiuser::Testing {
namespace {

using Engine::World;

// Builds a command from just the parts a test cares about. The remaining arguments default to what
// a default TourCommandData holds, so a golden text shows zeros, nulls and empty texts for them.
// The braces fill the members by position, so the argument order here has to follow the member
// order of TourCommandData.
TourCommandData Command(TourCommandType type, TourCommandParam param = {},
                        TourCommandSchedule schedule = TourCommandSchedule::runNow, std::string from = "",
                        std::string to = "", std::int64_t at = 0) {
  return TourCommandData{type, std::move(param), schedule, std::move(from), std::move(to), at};
}

// Each golden text is checked in both directions: the command must write it, and reading it and
// writing the result must give the same bytes again. A difference between writer and reader
// therefore fails even where the command itself writes correctly.
TEST(TourCommandData, WritesTheGoldenTextsAndReadsThemBack) {
  World world;  // the undo-action reader belongs to a world
  // ordered_json keeps the keys in the order they were parsed. A plain json object would sort
  // them, and the byte comparison would then depend on the key names.
  const auto undo = std::make_shared<PreservedUndoAction>(
      nlohmann::ordered_json::parse(R"({"actionType":5,"actionValues":{"objectID":"o1","scale":0.1,"path":[1,-2]}})"));
  // The expected text of each case is split over several raw strings that the language joins, so
  // no separator or line break slips in between the pieces.
  struct Case {
    const char* name;
    TourCommandData command;
    std::string golden;
  } cases[] = {
      {"default", TourCommandData{},
       R"({"command":0,"param":{"stringParam":null,"floatParam":0.0,"numParam":0,"undoActionParam":null},)"
       R"("schedule":0,"fromPeer":"","toPeer":"","scheduleEpochTime":0})"},
      {"database text with quotes, backslash, control and non-ASCII",
       Command(TourCommandType::setDatabase, {.stringParam = "{\"n\":\"Müller\\\\\n\"}"},
               TourCommandSchedule::runAtTime, "guide", "", 1700000000600),
       R"({"command":4,"param":{"stringParam":"{\"n\":\"Müller\\\\\n\"}","floatParam":0.0,"numParam":0,)"
       R"("undoActionParam":null},"schedule":1,"fromPeer":"guide","toPeer":"","scheduleEpochTime":1700000000600})"},
      {"video start for one peer",
       Command(TourCommandType::seekAndPlayVideo,
               {.stringParam = "video-7", .floatParam = 12.5f, .numParam = 1700000001234},
               TourCommandSchedule::runAtTime, "guide", "guestA", 1700000000000),
       R"({"command":21,"param":{"stringParam":"video-7","floatParam":12.5,"numParam":1700000001234,)"
       R"("undoActionParam":null},"schedule":1,"fromPeer":"guide","toPeer":"guestA","scheduleEpochTime":1700000000000})"},
      {"float in its shortest form", Command(TourCommandType::skipAudioSeconds, {.floatParam = 0.6f}),
       R"({"command":18,"param":{"stringParam":null,"floatParam":0.6,"numParam":0,"undoActionParam":null},)"
       R"("schedule":0,"fromPeer":"","toPeer":"","scheduleEpochTime":0})"},
      {"negative whole float", Command(TourCommandType::skipAudioSeconds, {.floatParam = -30.0f}),
       R"({"command":18,"param":{"stringParam":null,"floatParam":-30.0,"numParam":0,"undoActionParam":null},)"
       R"("schedule":0,"fromPeer":"","toPeer":"","scheduleEpochTime":0})"},
      {"empty text is not null", Command(TourCommandType::playAudio, {.stringParam = ""}),
       R"({"command":16,"param":{"stringParam":"","floatParam":0.0,"numParam":0,"undoActionParam":null},)"
       R"("schedule":0,"fromPeer":"","toPeer":"","scheduleEpochTime":0})"},
      {"undo action", Command(TourCommandType::syncDoCommand, {.undoActionParam = undo}),
       R"({"command":23,"param":{"stringParam":null,"floatParam":0.0,"numParam":0,"undoActionParam":)"
       R"({"actionType":5,"actionValues":{"objectID":"o1","scale":0.1,"path":[1,-2]}}},)"
       R"("schedule":0,"fromPeer":"","toPeer":"","scheduleEpochTime":0})"},
      {"a number outside the list is carried", Command(static_cast<TourCommandType>(99), {.numParam = -1}),
       R"({"command":99,"param":{"stringParam":null,"floatParam":0.0,"numParam":-1,"undoActionParam":null},)"
       R"("schedule":0,"fromPeer":"","toPeer":"","scheduleEpochTime":0})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.command.ToJson(), c.golden) << c.name;
    const TourCommandReadResult read = TourCommandData::FromJson(c.golden);
    // Stops the test here because the next line dereferences the command; the message names the
    // error and the member that caused it.
    ASSERT_TRUE(read.command) << c.name << ": " << TourCommandReadErrorText(read.error) << " " << read.member;
    // Comparing the rewritten text covers the whole command, including the undo action, without
    // comparing member by member.
    EXPECT_EQ(read.command->ToJson(), c.golden) << c.name;
  }
}

// JSON has no number for NaN or infinity, so the writer has to use a string and the reader has to
// accept that string for a float.
TEST(TourCommandData, NonFiniteFloatsTravelAsNamedStrings) {
  for (float f : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()}) {
    const std::string text = Command(TourCommandType::skipAudioSeconds, {.floatParam = f}).ToJson();
    const TourCommandReadResult read = TourCommandData::FromJson(text);
    ASSERT_TRUE(read.command) << text;
    const float back = read.command->param.floatParam;
    // NaN is unequal to itself, so it is recognised by isnan; the infinities compare normally,
    // sign included.
    EXPECT_TRUE(std::isnan(f) ? std::isnan(back) : back == f) << text;
  }
  // The loop above would pass with whatever spelling writer and reader agree on. This pins the
  // spelling of NaN, which other devices have to read too.
  EXPECT_NE(
      Command(TourCommandType::skipAudioSeconds, {.floatParam = std::nanf("")}).ToJson().find(R"("floatParam":"NaN")"),
      std::string::npos);
}

TEST(TourCommandData, ReaderTakesAnyOrderSkipsUnknownAndZeroesMissingOrNull) {
  World world;
  // The members come in a different order than the writer uses, with an unknown one at both
  // levels. 42.0 is a whole number written as a float and is accepted for an integer member, while
  // the 1.5 in the refusal test is not.
  const TourCommandReadResult read =
      TourCommandData::FromJson(R"({"scheduleEpochTime":42.0,"extra":{"deep":[1,2,3]},"toPeer":null,"command":9,)"
                                R"("param":{"numParam":7,"future":true,"stringParam":"001"},"fromPeer":"guide"})");
  ASSERT_TRUE(read.command);
  const TourCommandData& c = *read.command;
  EXPECT_EQ(c.command, TourCommandType::setCurrentStation);
  // The station id stays text, so its leading zeros survive.
  EXPECT_EQ(c.param.stringParam, "001");
  EXPECT_EQ(c.param.numParam, 7);
  // The float, the undo action and the schedule were left out of the text, and toPeer was null;
  // each takes its default value.
  EXPECT_EQ(c.param.floatParam, 0.0f);
  EXPECT_EQ(c.param.undoActionParam, nullptr);
  EXPECT_EQ(c.schedule, TourCommandSchedule::runNow);
  EXPECT_EQ(c.fromPeer, "guide");
  EXPECT_EQ(c.toPeer, "");
  EXPECT_EQ(c.scheduleEpochTime, 42);

  // An empty object is a valid command with defaults throughout, unlike an empty text, which is
  // refused.
  const TourCommandReadResult empty = TourCommandData::FromJson("{}");
  ASSERT_TRUE(empty.command);
  EXPECT_EQ(empty.command->ToJson(), TourCommandData{}.ToJson());
}

TEST(TourCommandData, RefusesTextsThatGiveNoCommand) {
  World world;
  using E = TourCommandReadError;
  // One bracket more than the nesting limit, inside an object that adds a level of its own. Since
  // the text is never closed, a parser would call it NotJson; the expected TooDeep shows that the
  // depth check comes first.
  std::string deep;
  for (int i = 0; i < kMaxCommandNesting + 1; ++i) deep += "[";
  deep = R"({"extra":)" + deep;  // never closed: refused before the parser sees it
  // Brackets within a quoted text are characters, not nesting, so the depth check has to follow
  // the quotes. This is the one row expected to succeed.
  std::string bracketsInText = R"({"command":4,"param":{"stringParam":")" + std::string(500, '[') + R"("}})";
  // The text value alone fills the byte limit, so the keys and braces around it push the whole
  // over.
  std::string huge = R"({"command":4,"param":{"stringParam":")" + std::string(kMaxCommandTextBytes, 'x') + R"("}})";
  // The member is a dotted path, such as "param.numParam", and stays empty when the text as a
  // whole is refused. Among the numbers, 4294967296 is 2^32, which would wrap to command 0 if it
  // were cut to 32 bits, and 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit integer.
  struct Case {
    std::string text;
    E expected;
    std::string member;
  } cases[] = {
      {"", E::Empty, ""},
      {" \n\t", E::Empty, ""},
      {"hello", E::NotJson, ""},
      {R"({"command":4)", E::NotJson, ""},
      {"[1,2]", E::NotAnObject, ""},
      {"42", E::NotAnObject, ""},
      {R"("text")", E::NotAnObject, ""},
      {R"({"command":"4"})", E::BadMember, "command"},
      {R"({"command":1.5})", E::BadMember, "command"},
      {R"({"command":4294967296})", E::BadMember, "command"},
      {R"({"schedule":true})", E::BadMember, "schedule"},
      {R"({"scheduleEpochTime":"soon"})", E::BadMember, "scheduleEpochTime"},
      {R"({"scheduleEpochTime":1e300})", E::BadMember, "scheduleEpochTime"},
      {R"({"fromPeer":7})", E::BadMember, "fromPeer"},
      {R"({"param":[]})", E::BadMember, "param"},
      {R"({"param":{"floatParam":"abc"}})", E::BadMember, "param.floatParam"},
      // Beyond a float: refused, not read as infinity.
      {R"({"param":{"floatParam":1e39}})", E::BadMember, "param.floatParam"},
      {R"({"param":{"floatParam":-3.5e38}})", E::BadMember, "param.floatParam"},
      {R"({"param":{"numParam":18446744073709551615}})", E::BadMember, "param.numParam"},
      {R"({"param":{"stringParam":{}}})", E::BadMember, "param.stringParam"},
      {R"({"param":{"undoActionParam":3}})", E::BadMember, "param.undoActionParam"},
      {deep, E::TooDeep, ""},
      {huge, E::TooLarge, ""},
      {bracketsInText, E::None, ""},
  };
  for (const Case& c : cases) {
    const TourCommandReadResult read = TourCommandData::FromJson(c.text);
    // Two of the texts are very long, so a failure prints just the beginning.
    const std::string shown = c.text.substr(0, 60);
    EXPECT_EQ(read.error, c.expected) << shown;
    EXPECT_EQ(read.member, c.member) << shown;
    // A command is present exactly when there is no error, so a caller may test either one.
    EXPECT_EQ(read.command.has_value(), c.expected == E::None) << shown;
  }
}

// A kept undo step travels on with its numbers as received: an integer above
// the signed 64-bit range stays that integer, and an action type that no
// 32-bit number holds names no kind (0) rather than a wrapped one.
TEST(UndoActionConverter, APreservedActionKeepsEveryNumberAndReadsNoWrappedKind) {
  World world;
  // 4294967299 is 2^32 + 3: cut to 32 bits it would become kind 3, so the expected 0 shows that
  // the range is checked before the conversion. No reader is installed in this test, and the
  // action is kept as received.
  const auto read = TourCommandData::FromJson(
      R"({"param":{"undoActionParam":{"actionType":4294967299,"big":18446744073709551615,"f":1e300,"n":-1}}})");
  ASSERT_TRUE(read.command);
  EXPECT_EQ(read.command->param.undoActionParam->ActionType(), 0);
  // 1e300 comes back as 1E+300: the number is the same, but its spelling is the writer's own.
  EXPECT_NE(read.command->ToJson().find(
                R"("undoActionParam":{"actionType":4294967299,"big":18446744073709551615,"f":1E+300,"n":-1})"),
            std::string::npos)
      << read.command->ToJson();
  // Above the signed 64-bit range, one above and one below the signed 32-bit range, and a
  // fraction: each must read as kind 0 and still give a command.
  for (const char* type : {"18446744073709551615", "2147483648", "-2147483649", "1.5"}) {
    const auto other = TourCommandData::FromJson(std::string(R"({"param":{"undoActionParam":{"actionType":)") + type + "}}}");
    ASSERT_TRUE(other.command) << type;
    EXPECT_EQ(other.command->param.undoActionParam->ActionType(), 0) << type;
  }
}

// With a reader, a kind it has no step for travels no further: the command
// carries no action and its receiver runs nothing for it.
TEST(UndoActionConverter, AnInstalledReaderBuildsTheKindsItKnowsAndDropsTheRest) {
  World world;
  // The one step the reader below can build. Its KindName shows that the object came from the
  // reader and is not a kept copy of the JSON.
  struct Translate final : UndoAction {
    std::int32_t ActionType() const override { return 5; }
    std::string KindName() const override { return "TranslateAction"; }
    void Redo() override {}
    void Undo() override {}
    void WriteJson(Data::JsonTextWriter& w) const override {
      UndoActionConverter::WriteValue(w, nlohmann::ordered_json::parse(R"({"actionType":5})"));
    }
  };
  // The reader is set for this world. Returning null is its way of saying that it has no step for
  // the kind.
  UndoActionConverter::SetReader(world, [](const nlohmann::ordered_json& o) -> std::shared_ptr<UndoAction> {
    // value() gives 0 when the member is missing, so an object without a type is dropped as well.
    if (o.value("actionType", 0) == 5) return std::make_shared<Translate>();
    return nullptr;
  });
  const auto known = TourCommandData::FromJson(R"({"param":{"undoActionParam":{"actionType":5}}})");
  const auto other = TourCommandData::FromJson(R"({"param":{"undoActionParam":{"actionType":3,"b":1}}})");
  ASSERT_TRUE(known.command && other.command);
  EXPECT_EQ(known.command->param.undoActionParam->KindName(), "TranslateAction");
  EXPECT_FALSE(other.command->param.undoActionParam);
  // The dropped action is written as null, so passing the command on does not carry the unknown
  // kind further.
  EXPECT_NE(other.command->ToJson().find(R"("undoActionParam":null)"), std::string::npos);
  // A value that is no object is still a member of the wrong kind.
  EXPECT_FALSE(TourCommandData::FromJson(R"({"param":{"undoActionParam":5}})").command);
}

}  // namespace
}  // namespace Mirvel::Multiuser::Testing
