/*
 * Checks two layers: the bundle document, which turns trees of templates and named byte assets
 * into JSON text and back, and the loaded bundle, which builds engine nodes from such a document.
 * The document tests give Parse either the output of Write or hand-written JSON, then compare the
 * trees field by field or look for a fragment in the error text. The tests on the fixture start
 * from SampleDocument and follow node counts, weak handles to the templates and shared textures
 * through loading and unloading. Nodes appear with LoadAllTemplates, and their removal is checked
 * after a Step of the world, so the order of those calls is part of each test.
 */
#include <gtest/gtest.h>

#include <limits>

#include <string>

#include "MediaTestSupport.h"
#include "engine/Log.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/MeshRenderer.h"
#include "engine/World.h"
#include "platform/media/ContentBundle.h"

namespace Mirvel::Platform::Media {
namespace {

// Parse takes bytes, so literals are copied without their terminating zero; a stray zero at the
// end would no longer be the JSON under test.
std::vector<std::uint8_t> Bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }
// Turns the output of Write into a string, so that a mismatch with a golden text prints as
// readable JSON.
std::string Text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Compares floats exactly, since a written float must read back as the same value. The child count
// uses ASSERT because the loop indexes both lists with one counter; it leaves this call alone, and
// the caller goes on with its next check. A field added to BundleNode needs a line here, or a
// round trip that loses it can pass.
void ExpectSameNode(const BundleNode& a, const BundleNode& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.active, b.active);
  EXPECT_EQ(a.position, b.position);
  EXPECT_EQ(a.rotation, b.rotation);
  EXPECT_EQ(a.scale, b.scale);
  EXPECT_EQ(a.mesh, b.mesh);
  EXPECT_EQ(a.texture, b.texture);
  EXPECT_EQ(a.components, b.components);
  ASSERT_EQ(a.children.size(), b.children.size());
  for (std::size_t i = 0; i < a.children.size(); ++i) ExpectSameNode(a.children[i], b.children[i]);
}

// Two templates: "Statue" (mesh, texture, a hidden child) and "Marker".
ContentBundleDocument SampleDocument() {
  ContentBundleDocument doc;
  doc.name = "Old town";
  BundleNode statue;
  statue.name = "Statue";
  // 0.1f and 1e-7f have no exact binary form, so the exact comparison after a round trip holds
  // only if Write gives enough digits.
  statue.position = {0.1f, -2.5f, 1e-7f};
  // The glm constructor takes w first, so w is 0.9 here, about 0.923 after normalizing. The text
  // form has w last, as the identity [0,0,0,1] in the golden texts shows.
  statue.rotation = glm::normalize(glm::quat(0.9f, 0.1f, 0.3f, -0.2f));
  statue.scale = {2.0f, 2.0f, 0.333f};
  // The pair is center first, then size; the golden text below writes them under those two names.
  statue.mesh = std::make_pair(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(1.0f, 2.0f, 0.5f));
  statue.texture = "stone.png";
  BundleNode plaque;
  // The quotes must be escaped in JSON and the ü takes more than one byte in UTF-8, so this name
  // shows whether both get through the text form.
  plaque.name = "Plaque \"ü\"";
  plaque.active = false;
  plaque.position = {0.0f, 0.5f, 0.2f};
  statue.children.push_back(plaque);
  BundleNode marker;
  marker.name = "Marker";
  // The braces copy both nodes, children included, so statue has to be complete by this line;
  // later changes to the local would not reach the document.
  doc.templates = {statue, marker};
  // Top row grey, bottom row red.
  doc.assets["stone.png"] = Testing::EncodePng(1, 2, {90, 90, 90, 255, 200, 0, 0, 255});
  // Assets need not be pictures. This one holds each byte value once, zero and the values above
  // 127 included; its 256 bytes are 85 groups of three and one byte over, so its base64 form ends
  // in padding.
  std::vector<std::uint8_t> everyByte;
  // The counter is an int because a byte counter would wrap from 255 to 0 and the loop would not
  // end.
  for (int i = 0; i < 256; ++i) everyByte.push_back(static_cast<std::uint8_t>(i));
  doc.assets["all bytes"] = everyByte;
  return doc;
}

TEST(ContentBundleDocument, WriteThenParseGivesTheSameDocument) {
  const ContentBundleDocument doc = SampleDocument();
  const std::vector<std::uint8_t> written = doc.Write();
  std::string error;
  const auto parsed = ContentBundleDocument::Parse(written, &error);
  // An ASSERT, since the lines below read through the optional; when parsing fails, the error text
  // is printed with the failure.
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->name, doc.name);
  EXPECT_EQ(parsed->assets, doc.assets);
  ASSERT_EQ(parsed->templates.size(), doc.templates.size());
  for (std::size_t i = 0; i < doc.templates.size(); ++i) ExpectSameNode(parsed->templates[i], doc.templates[i]);
  // Writing the parsed document again must give the same bytes. This also catches a change in the
  // order of members or in number forms, which the field comparison above cannot see.
  EXPECT_EQ(parsed->Write(), written);
}

TEST(ContentBundleDocument, AssetsOfEveryLengthSurviveTheRoundTrip) {
  // Lengths 0..5 cover no padding, one and two padding characters.
  for (std::size_t length = 0; length <= 5; ++length) {
    SCOPED_TRACE(length);
    ContentBundleDocument doc;
    std::vector<std::uint8_t> bytes;
    // Gives 240, 247, 254, then 5 and 12 after wrapping at 256, so high bits are set and the bytes
    // of one asset differ from each other.
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<std::uint8_t>(0xF0 + i * 7));
    doc.assets["a"] = bytes;
    const auto parsed = ContentBundleDocument::Parse(doc.Write());
    ASSERT_TRUE(parsed);
    // Length 0 matters here too: an empty asset must stay in the map under its name, since at()
    // throws for a key that is absent.
    EXPECT_EQ(parsed->assets.at("a"), bytes);
  }
}

// Pins the exact text, so a change that still round-trips but alters the stored form fails here.
// Node "b" has no mesh, texture or components and its text has no such members, while its empty
// children list is written out.
TEST(ContentBundleDocument, WritesTheGoldenText) {
  ContentBundleDocument doc;
  doc.name = "t";
  BundleNode node;
  node.name = "a";
  // 0.1f must come out as 0.1, not as the longer decimal of its binary value, and the whole number
  // 3 as 3.0.
  node.position = {0.1f, -2.5f, 3.0f};
  node.mesh = std::make_pair(glm::vec3(0.0f), glm::vec3(1.0f, 2.0f, 0.25f));
  node.texture = "x";
  BundleNode child;
  child.name = "b";
  child.active = false;
  node.children.push_back(child);
  doc.templates.push_back(node);
  // The bits 00000001 00000010 split into 000000, 010000 and 0010 filled up to 001000, which are
  // 0, 16 and 8, so the asset is written as "AQI=".
  doc.assets["x"] = {0x01, 0x02};
  const std::string golden =
      R"({"format":"mirvel-content-bundle","version":1,"name":"t","templates":[)"
      R"({"name":"a","active":true,"position":[0.1,-2.5,3.0],"rotation":[0.0,0.0,0.0,1.0],"scale":[1.0,1.0,1.0],)"
      R"("mesh":{"center":[0.0,0.0,0.0],"size":[1.0,2.0,0.25]},"texture":"x","children":[)"
      R"({"name":"b","active":false,"position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0,1.0],"scale":[1.0,1.0,1.0],)"
      R"("children":[]}]}],"assets":{"x":"AQI="}})";
  EXPECT_EQ(Text(doc.Write()), golden);
  // Reading is checked against the literal as well, not against Write's output, so a mistake made
  // the same way in both directions still shows.
  const auto parsed = ContentBundleDocument::Parse(Bytes(golden));
  ASSERT_TRUE(parsed);
  ExpectSameNode(parsed->templates.at(0), node);
}

TEST(ContentBundleDocument, MissingMembersTakeDefaultsAndUnknownOnesAreIgnored) {
  // "later" is an unknown member of the document and "colour" one of a node, so skipping is
  // checked at both levels.
  const auto parsed = ContentBundleDocument::Parse(Bytes(
      R"({"format":"mirvel-content-bundle","version":1,"later":{"x":1},"templates":[{"name":"n","colour":"red"}]})"));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->name, "");
  EXPECT_TRUE(parsed->assets.empty());
  ASSERT_EQ(parsed->templates.size(), 1u);
  // The expected node takes its other fields from the defaults of the struct, so what the parser
  // fills in for a missing member has to agree with those.
  ExpectSameNode(parsed->templates[0], BundleNode{.name = "n"});
}

// Components with a value of every kind and a binding with and without an
// argument: the golden text, and the same document read back from it.
TEST(ContentBundleDocument, ComponentsWithTheirFieldsAndBindingsRoundTripByteForByte) {
  ContentBundleDocument doc;
  doc.name = "k";
  BundleNode node;
  node.name = "a";
  BundleComponent trigger;
  trigger.type = "ContentTriggeredByDistance";
  using K = BundleValue::Kind;
  // The golden text keeps these fields in this order, which is not alphabetical, so a container
  // that sorts them would fail. 4294967295 needs 32 bits of precision: as a float it would become
  // 4294967296, so numbers have to stay doubles. The Node kind keeps its string in text but is
  // written as {"node":"b/c"}, which tells it apart from a plain text when read back.
  trigger.fields = {{"distance", {.kind = K::Number, .number = 2.5}},
                    {"triggerOnlyOnce", {.kind = K::Bool, .flag = true}},
                    {"hitLayer", {.kind = K::Number, .number = 4294967295.0}},
                    {"name", {.kind = K::Text, .text = "door \"1\""}},
                    {"range", {.kind = K::Numbers, .numbers = {1, -0.25}}},
                    {"names", {.kind = K::Texts, .texts = {"Idle", "Wave"}}},
                    {"target", {.kind = K::Node, .text = "b/c"}}};
  // The values go in as event, node, component, operation and argument. Without an argument the
  // member is left out of the text, whereas an empty node string is still written as "".
  trigger.bindings = {{"onEnterPrefab", "b", "ContentMoveBehaviour", "StartMoving", std::nullopt},
                      {"onExitPrefab", "", "ContentUITextUpdater", "SetText", BundleValue{.kind = K::Text, .text = "bye"}}};
  // A component without fields or bindings still writes both as empty, unlike a node, which leaves
  // out an empty component list.
  node.components = {trigger, BundleComponent{.type = "BoxCollider"}};
  doc.templates.push_back(node);
  const std::string golden =
      R"({"format":"mirvel-content-bundle","version":1,"name":"k","templates":[)"
      R"({"name":"a","active":true,"position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0,1.0],"scale":[1.0,1.0,1.0],)"
      R"("components":[{"type":"ContentTriggeredByDistance","fields":{"distance":2.5,"triggerOnlyOnce":true,)"
      R"("hitLayer":4294967295.0,"name":"door \"1\"","range":[1.0,-0.25],"names":["Idle","Wave"],)"
      R"("target":{"node":"b/c"}},"bindings":[{"event":"onEnterPrefab","node":"b","component":"ContentMoveBehaviour",)"
      R"("operation":"StartMoving"},{"event":"onExitPrefab","node":"","component":"ContentUITextUpdater",)"
      R"("operation":"SetText","argument":"bye"}]},{"type":"BoxCollider","fields":{},"bindings":[]}],)"
      R"("children":[]}],"assets":{}})";
  EXPECT_EQ(Text(doc.Write()), golden);
  std::string error;
  const auto parsed = ContentBundleDocument::Parse(Bytes(golden), &error);
  ASSERT_TRUE(parsed) << error;
  ExpectSameNode(parsed->templates.at(0), node);
  EXPECT_EQ(Text(parsed->Write()), golden);
}

// In a field, an array of objects is a list of records, while a single object is a node reference.
// This test covers the first form, the component test above the second.
TEST(ContentBundleDocument, ListsOfRecordsRoundTripByteForByte) {
  ContentBundleDocument doc;
  BundleNode node;
  node.name = "q";
  using K = BundleValue::Kind;
  BundleValue answers{.kind = K::Records};
  using M = BundleRecord::Member::Kind;
  // Records of one list need not have the same members: the first has a text and a flag, the
  // second just a number. The members keep their given order in the text.
  answers.records = {{{{.name = "term", .kind = M::Text, .text = "A"}, {.name = "right", .kind = M::Bool, .flag = true}}},
                     {{{.name = "weight", .kind = M::Number, .number = 0.5}}}};
  node.components = {BundleComponent{.type = "ContentQuiz", .fields = {{"answers", answers}}}};
  doc.templates.push_back(node);
  const std::string golden =
      R"({"format":"mirvel-content-bundle","version":1,"name":"","templates":[)"
      R"({"name":"q","active":true,"position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0,1.0],"scale":[1.0,1.0,1.0],)"
      R"("components":[{"type":"ContentQuiz","fields":{"answers":[{"term":"A","right":true},{"weight":0.5}]},)"
      R"("bindings":[]}],"children":[]}],"assets":{}})";
  EXPECT_EQ(Text(doc.Write()), golden);
  std::string error;
  const auto parsed = ContentBundleDocument::Parse(Bytes(golden), &error);
  ASSERT_TRUE(parsed) << error;
  ExpectSameNode(parsed->templates.at(0), node);
  EXPECT_EQ(Text(parsed->Write()), golden);
}

// Each case is the text of the components list, placed between head and tail. The oversized inputs
// go one past the limit named in the expected error: 4097 characters against 4096, 17 numbers or
// members against 16, 65 records against 64 and 33 components against 32.
TEST(ContentBundleDocument, RefusesComponentsOfTheWrongFormOrSize) {
  const std::string head = R"({"format":"mirvel-content-bundle","version":1,"templates":[{"components":[)";
  // Closes, in this order, the components list, the node, the templates list and the document that
  // head opened.
  const std::string tail = "]}]}";
  const std::string longName(65, 'a');
  const std::string longText(4097, 'x');
  std::string manyNumbers = "[";
  for (int i = 0; i < 17; ++i) manyNumbers += (i ? ",1" : "1");
  manyNumbers += "]";
  std::string manyRecords = "[";
  for (int i = 0; i < 65; ++i) manyRecords += (i ? R"(,{"a":1})" : R"({"a":1})");
  manyRecords += "]";
  std::string wideRecord = "[{";
  // Gives "m0":1,"m1":1 and so on. The names must differ, because a JSON object may keep just one
  // of several members with the same name, and the record would then not be too wide.
  for (int i = 0; i < 17; ++i) wideRecord += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":1";
  wideRecord += "}]";
  std::string manyComponents;
  // One side has to be a std::string, since two plain literals cannot be joined with +.
  for (int i = 0; i < 33; ++i) manyComponents += std::string(i ? "," : "") + R"({"type":"T"})";
  struct Case {
    std::string components;
    const char* why;
  };
  // Each row pairs a text with a piece of the error it must give. Pieces such as x[0].a are paths,
  // so the message has to tell where the value is, not just what is wrong. The first element
  // decides the kind of a list: [1,"a"] is reported as numbers and ["a",1] as texts.
  const Case cases[] = {
      {R"({})", "\"type\" is missing"},
      {R"({"type":""})", "letters"},
      {R"({"type":"a b"})", "letters"},
      {R"({"type":")" + longName + R"("})", "letters"},
      {R"({"type":"T","fields":[]})", "\"fields\""},
      {R"({"type":"T","fields":{"a-b":1}})", "a-b"},
      {R"({"type":"T","fields":{"x":null}})", "components[0].x"},
      {R"({"type":"T","fields":{"x":{}}})", "{\"node\""},
      {R"({"type":"T","fields":{"x":")" + longText + R"("}})", "4096"},
      {R"({"type":"T","fields":{"x":)" + manyNumbers + "}}", "16"},
      {R"({"type":"T","fields":{"x":[1,"a"]}})", "numbers only"},
      {R"({"type":"T","fields":{"x":["a",1]}})", "texts only"},
      {R"({"type":"T","fields":{"x":{"node":"a","more":1}}})", "node"},
      {R"({"type":"T","fields":{"x":)" + manyRecords + "}}", "more than 64 records"},
      {R"({"type":"T","fields":{"x":)" + wideRecord + "}}", "1 to 16 members"},
      {R"({"type":"T","fields":{"x":[{}]}})", "x[0] must have 1 to 16 members"},
      {R"({"type":"T","fields":{"x":[{"a":1},2]}})", "records only"},
      {R"({"type":"T","fields":{"x":[{"a b":1}]}})", "not a member name"},
      {R"({"type":"T","fields":{"x":[{"a":[1]}]}})", "x[0].a must be true, false, a number or a text"},
      {R"({"type":"T","fields":{"x":[{"a":{"node":"b"}}]}})", "x[0].a must be"},
      {R"({"type":"T","fields":{"x":[{"a":")" + longText + R"("}]}})", "x[0].a is longer than 4096"},
      {R"({"type":"T","fields":{"x":[{"a":null}]}})", "x[0].a must be"},
      {R"({"type":"T","bindings":{}})", "\"bindings\""},
      {R"({"type":"T","bindings":[{"event":"e","component":"C"}]})", "\"operation\" is missing"},
      {R"({"type":"T","bindings":[{"event":"e","component":"C","operation":"O","node":3}]})", "\"node\""},
      {manyComponents, "32"},
  };
  for (const Case& c : cases) {
    // Some cases are thousands of characters long, so the trace shows the first 80, which include
    // the type and the start of the field.
    SCOPED_TRACE(c.components.substr(0, 80));
    std::string error;
    EXPECT_FALSE(ContentBundleDocument::Parse(Bytes(head + c.components + tail), &error));
    // Looks for a piece of the message, so the wording around it can change without touching the
    // table.
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

// Without a kit every component is left out, with a line that names it.
TEST(LoadedContentBundle, ComponentsWithoutAKitAreLeftOutWithALogLine) {
  Engine::World world;
  Engine::World::Scope scope(world);
  ContentBundleDocument doc;
  doc.name = "b";
  BundleNode node;
  node.name = "n";
  node.components.push_back({.type = "ContentTriggeredByTimer"});
  doc.templates.push_back(node);
  // The test counts the warning lines in the sink, so lines already there must go first; then a
  // count of one means that the loading below gave it.
  Engine::Log::Sink().Clear();
  LoadedContentBundle bundle(doc, world);
  const auto templates = bundle.LoadAllTemplates();
  ASSERT_EQ(templates.size(), 1u);
  // The template itself is still built; the component alone is missing from it.
  EXPECT_EQ(templates[0].Get()->ComponentCount(), 0u);
  std::vector<std::string> warnings;
  for (const auto& line : Engine::Log::Sink().Lines())
    if (line.level == Engine::LogLevel::Warning) warnings.push_back(line.text);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Content bundle \"b\": node \"n\": component \"ContentTriggeredByTimer\" is left out: "
                         "this app has no component kit for bundles");
}

TEST(ContentBundleDocument, RefusesWhatIsNotABundleOfThisFormat) {
  // Ends in a comma, so each row that uses it adds one member and the closing brace. What is
  // refused is then that member, not the header.
  const std::string head = R"({"format":"mirvel-content-bundle","version":1,)";
  struct Case {
    std::string text;
    const char* why;  // a word the error must carry
  };
  // 18446744073709551617 is 2^64 + 1 and would pass as 1 if it wrapped at 64 bits. 1e300 fits a
  // double but not a float, and 3.40282357e38 lies just past the point where a float rounds to
  // infinity, the largest float being about 3.40282347e38. The "nope" row names an asset the
  // document does not have, from a child, so that check must reach below the top nodes.
  const Case cases[] = {
      {"", "JSON"},
      {"{\"format\":", "JSON"},
      {"[1,2]", "object"},
      {R"({"version":1})", "mirvel-content-bundle"},
      {R"({"format":"other","version":1})", "mirvel-content-bundle"},
      {R"({"format":"mirvel-content-bundle","version":2})", "version 2"},
      {R"({"format":"mirvel-content-bundle","version":"1"})", "version"},
      {R"({"format":"mirvel-content-bundle"})", "version"},
      // A version beyond 32 bits is no version 1 (4294967297 is 1 in 32 bits).
      {R"({"format":"mirvel-content-bundle","version":4294967297})", "version 4294967297"},
      {R"({"format":"mirvel-content-bundle","version":18446744073709551617})", "version"},
      {head + R"("name":7})", "name"},
      {head + R"("templates":{}})", "templates"},
      {head + R"("templates":[{"position":[1,2]}]})", "position"},
      {head + R"("templates":[{"scale":[1,"2",3]}]})", "scale"},
      {head + R"("templates":[{"rotation":[0,0,0,1e300]}]})", "rotation"},
      {head + R"("templates":[{"scale":[1,3.40282357e38,1]}]})", "scale"},
      {head + R"("templates":[{"active":1}]})", "active"},
      {head + R"("templates":[{"mesh":{"size":[1,1]}}]})", "size"},
      {head + R"("templates":[{"children":[{"texture":"nope"}]}]})", "nope"},
      {head + R"("assets":{"a":5}})", "\"a\""},
      {head + R"("assets":[]})", "assets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(ContentBundleDocument::Parse(Bytes(c.text), &error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

// The edges of a float survive the round trip; a float that is not finite
// has no form, so such a document writes nothing rather than something else.
TEST(ContentBundleDocument, FloatsAtTheirEdgesReadBackAndNonFiniteOnesAreNotWritten) {
  ContentBundleDocument doc;
  doc.templates.emplace_back();
  // These ends of the range must pass the check that refuses 3.40282357e38 in the test above.
  // denorm_min is about 1.4e-45, the smallest float above zero, and must not turn into zero on the
  // way.
  doc.templates[0].position = {std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                               std::numeric_limits<float>::denorm_min()};
  const auto parsed = ContentBundleDocument::Parse(doc.Write());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->templates[0].position, doc.templates[0].position);
  for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    doc.templates[0].children.emplace_back();
    // The bad value sits in one component of a child, so Write has to look through the whole tree
    // before it gives anything out.
    doc.templates[0].children.back().scale.y = bad;
    // Empty output is the sign of failure. Parse refuses empty input, as the first row of the
    // format test shows, so such a result cannot be read back as a blank bundle.
    EXPECT_TRUE(doc.Write().empty());
    // Without this the infinity would still be in the tree in the second turn, and NaN would not
    // be tested by itself.
    doc.templates[0].children.clear();
  }
}

TEST(ContentBundleDocument, RefusesBadBase64) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The decoder is strict, so one byte sequence has one text. In "AR==" the R is 17, binary
  // 010001: the top two bits belong to the byte and the rest must be zero, but the last is set. In
  // "AQJ=" the J is 9, binary 001001, with a bit left in the last two. "AQI" lacks its padding,
  // and "AQI=AQI=" has padding before the end. An empty text is accepted as an empty asset.
  const Case cases[] = {{"", true},          {"AQI=", true},  {"AQ==", true},  {"AQID", true},  {"AQI", false},
                        {"A?I=", false},     {"A=I=", false}, {"AQ=A", false}, {"AR==", false}, {"AQJ=", false},
                        {"AQI=AQI=", false}, {"AQ I", false}, {"====", false}, {"A===", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string doc =
        std::string(R"({"format":"mirvel-content-bundle","version":1,"assets":{"a":")") + c.text + "\"}}";
    std::string error;
    EXPECT_EQ(ContentBundleDocument::Parse(Bytes(doc), &error).has_value(), c.ok) << error;
    if (!c.ok) EXPECT_NE(error.find("base64"), std::string::npos) << error;
  }
}

TEST(ContentBundleDocument, RefusesTreesNestedTooDeeply) {
  // The brackets balance and each member is a known one, so the depth of 200 nodes is the one
  // thing to refuse. The error must speak of nesting.
  std::string deep = R"({"format":"mirvel-content-bundle","version":1,"templates":[)";
  for (int i = 0; i < 200; ++i) deep += R"({"children":[)";
  for (int i = 0; i < 200; ++i) deep += "]}";
  deep += "]}";
  std::string error;
  EXPECT_FALSE(ContentBundleDocument::Parse(Bytes(deep), &error));
  EXPECT_NE(error.find("nested"), std::string::npos) << error;
}

// Wide bundles are refused before anything is built: too many children of
// one node, or too many nodes in all (spread so no node has too many).
TEST(ContentBundleDocument, RefusesTooManyChildrenOrNodesWithAClearError) {
  // Writes a node with n copies of the given child text. Calls can be nested, so children(2,
  // children(3, "{}")) gives 1 + 2 + 6 = 9 nodes.
  auto children = [](std::size_t n, const std::string& child) {
    std::string out = R"({"children":[)";
    for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + child;
    return out + "]}";
  };
  auto bundle = [](const std::string& templ) {
    return R"({"format":"mirvel-content-bundle","version":1,"templates":[)" + templ + "]}";
  };
  // The counts follow the constant, but the message below has 256 spelled out, so a change of the
  // limit needs a change there too.
  const std::size_t maxChildren = Platform::Media::BundleNode::kMaxChildren;
  std::string error;
  // Exactly the limit is accepted and one more is refused, which pins the edge from both sides.
  // "{}" is enough for a node, since its members have defaults.
  EXPECT_TRUE(ContentBundleDocument::Parse(Bytes(bundle(children(maxChildren, "{}"))), &error)) << error;
  EXPECT_FALSE(ContentBundleDocument::Parse(Bytes(bundle(children(maxChildren + 1, "{}"))), &error));
  EXPECT_EQ(error, "content bundle: templates[0] has more than 256 children");
  // 20 nodes of 255 children each: 5,121 nodes, none with too many children.
  const std::string wide = children(20, children(255, "{}"));
  EXPECT_FALSE(ContentBundleDocument::Parse(Bytes(bundle(wide)), &error));
  EXPECT_NE(error.find("the bundle has more than 4096 nodes"), std::string::npos) << error;
}

// Each test gets a new world. The bundles are locals of the test body and go before this member,
// which they need, because their destructor still removes nodes from the world.
class LoadedContentBundleTest : public ::testing::Test {
 protected:
  Engine::World world;
};

TEST_F(LoadedContentBundleTest, BuildsHiddenTemplatesOnceInThePersistentScene) {
  // Counts are compared with this start value, so the tests do not depend on what a new world
  // already contains.
  const std::size_t before = world.NodeCount();
  LoadedContentBundle bundle(SampleDocument(), world);
  EXPECT_EQ(bundle.name, "Old town");
  EXPECT_EQ(world.NodeCount(), before) << "nothing is built before it is asked for";

  const auto first = bundle.LoadAllTemplates();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(world.NodeCount(), before + 4) << "holder, Statue, Plaque, Marker";
  // A second call must hand out the same nodes and add none, so callers may ask again without
  // keeping the first result.
  const auto second = bundle.LoadAllTemplates();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].Get(), first[0].Get());
  EXPECT_EQ(second[1].Get(), first[1].Get());
  EXPECT_EQ(world.NodeCount(), before + 4);

  Engine::Node* statue = first[0].Get();
  ASSERT_NE(statue, nullptr);
  EXPECT_EQ(statue->Name(), "Statue");
  EXPECT_EQ(first[1]->Name(), "Marker");
  EXPECT_EQ(statue->GetScene(), &world.PersistentScene());
  // Hiding comes from the holder alone: Statue keeps its own flag as the document has it, and is
  // inactive just because of its parent. Plaque's false below comes from the document.
  ASSERT_NE(statue->Parent(), nullptr);
  EXPECT_FALSE(statue->Parent()->ActiveSelf()) << "the holder keeps templates from showing";
  EXPECT_TRUE(statue->ActiveSelf());
  EXPECT_FALSE(statue->ActiveInHierarchy());
  EXPECT_EQ(statue->LocalPosition(), glm::vec3(0.1f, -2.5f, 1e-7f));
  EXPECT_EQ(statue->LocalScale(), glm::vec3(2.0f, 2.0f, 0.333f));
  ASSERT_EQ(statue->ChildCount(), 1u);
  EXPECT_FALSE(statue->Child(0)->ActiveSelf());
  EXPECT_EQ(statue->Child(0)->Name(), "Plaque \"ü\"");

  // The mesh entry gives the node a renderer with those bounds, and the texture gives it a
  // material named after the asset. Marker has no mesh and so gets no renderer.
  auto* renderer = statue->GetComponent<Engine::MeshRenderer>();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->localBounds, Engine::Bounds(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(1.0f, 2.0f, 0.5f)));
  ASSERT_TRUE(renderer->SharedMaterial());
  EXPECT_EQ(renderer->SharedMaterial()->Name(), "stone.png");
  EXPECT_EQ(first[1]->GetComponent<Engine::MeshRenderer>(), nullptr);

  const auto texture = bundle.TextureOf(statue);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->Width(), 1);
  EXPECT_EQ(texture->Height(), 2);
  // Pixel rows count from the bottom while the PNG lists its top row first, so (0, 0) is the red
  // pixel that SampleDocument gave last.
  EXPECT_EQ(texture->GetPixel(0, 0), (Engine::Color32{200, 0, 0, 255}));
  EXPECT_EQ(bundle.TextureOf(first[1].Get()), nullptr);

  // Templates outlive scene loads.
  world.SceneBuilders().Register("Next", [](Engine::World&, Engine::Scene&) {});
  world.LoadScene("Next");
  // The handle is checked after a full frame, so that what the scene load removes has gone by
  // then.
  world.Step(1.0 / 60.0);
  EXPECT_TRUE(first[0]);
}

TEST_F(LoadedContentBundleTest, UnloadDestroysTheTemplatesForGood) {
  const std::size_t before = world.NodeCount();
  LoadedContentBundle bundle(SampleDocument(), world);
  const auto templates = bundle.LoadAllTemplates();
  Engine::Node* statue = templates[0].Get();
  // A strong reference taken before Unload. The bundle gives up its own share, but the texture
  // lives on while this one exists, as the last check shows.
  const auto texture = bundle.TextureOf(statue);
  ASSERT_TRUE(texture);
  std::weak_ptr<Engine::Texture2D> weakTexture = texture;
  // A user moved one template out of the holder; it still belongs to the bundle.
  templates[1]->SetParent(nullptr);

  bundle.Unload();
  EXPECT_FALSE(bundle.IsLoaded());
  // An unloaded bundle does not build its templates again; it returns an empty list.
  EXPECT_TRUE(bundle.LoadAllTemplates().empty());
  // Asked before the Step below. statue is a raw pointer and, unlike the weak handles, cannot tell
  // when its node is gone, so it must not be used after that Step.
  EXPECT_EQ(bundle.TextureOf(statue), nullptr);
  world.Step(1.0 / 60.0);
  EXPECT_FALSE(templates[0]);
  EXPECT_FALSE(templates[1]);
  // The count is back at its start, so the holder has gone along with the templates, including the
  // one that was moved out.
  EXPECT_EQ(world.NodeCount(), before);
  bundle.Unload();  // twice is harmless
  EXPECT_FALSE(weakTexture.expired()) << "the test still holds it";
}

TEST_F(LoadedContentBundleTest, UnloadWithoutObjectsKeepsTheTextures) {
  LoadedContentBundle bundle(SampleDocument(), world);
  // The returned list is gone after this line, but its handles are weak and the world keeps the
  // node, so the pointer stays good.
  Engine::Node* statue = bundle.LoadAllTemplates()[0].Get();
  // With false the objects stay, and the bundle still answers for their textures, unlike after a
  // plain Unload.
  bundle.Unload(false);
  EXPECT_TRUE(bundle.TextureOf(statue));
}

TEST_F(LoadedContentBundleTest, DestroyingTheBundleUnloadsIt) {
  const std::size_t before = world.NodeCount();
  // Declared outside the block so that the handles can be asked after the bundle's destructor has
  // run.
  std::vector<Engine::WeakPtr<Engine::Node>> templates;
  {
    LoadedContentBundle bundle(SampleDocument(), world);
    templates = bundle.LoadAllTemplates();
  }
  world.Step(1.0 / 60.0);
  EXPECT_FALSE(templates[0]);
  EXPECT_EQ(world.NodeCount(), before);
}

TEST_F(LoadedContentBundleTest, IsInUseWhileATemplateOrATextureOfItIsHeldOutside) {
  enum class Hold { Nothing, Instance, TemplateTakenOut, TextureInAMaterial, TextureReleasedAgain };
  struct Case {
    const char* name;
    Hold hold;
    bool inUse;
  };
  const Case cases[] = {
      {"nothing outside", Hold::Nothing, false},
      {"an instance of a template", Hold::Instance, false},
      {"a template taken out of the holder", Hold::TemplateTakenOut, true},
      {"its texture set on a material", Hold::TextureInAMaterial, true},
      {"its texture taken and let go", Hold::TextureReleasedAgain, false},
  };
  // Each turn loads its own bundle into the same world, and its destructor removes the templates
  // before the next turn.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedContentBundle bundle(SampleDocument(), world);
    const auto templates = bundle.LoadAllTemplates();
    Engine::Node* statue = templates[0].Get();
    ASSERT_NE(statue, nullptr);
    EXPECT_EQ(bundle.TextureCount(), 1u);
    EXPECT_EQ(bundle.TextureBytes(), 1u * 2u * 4u) << "the 1 x 2 stone";
    // Made outside the switch, because a material that ended with its case would let go of the
    // texture before IsInUse is asked.
    auto material = std::make_shared<Engine::Material>("elsewhere");
    Engine::Node* instance = nullptr;
    switch (c.hold) {
      case Hold::Nothing:
        break;
      case Hold::Instance:
        // A copy does not keep the bundle in use, even while it exists in the world.
        instance = world.Instantiate(*statue, nullptr);
        ASSERT_NE(instance, nullptr);
        break;
      case Hold::TemplateTakenOut:
        // Moving a template out of the holder counts as use. Unload would destroy it all the same,
        // as the unload test shows, so callers should ask IsInUse first.
        templates[1]->SetParent(nullptr);
        break;
      case Hold::TextureInAMaterial:
        // The pointer returned by TextureOf ends with this statement, which leaves the material as
        // the one outside owner.
        material->SetMainTexture(bundle.TextureOf(statue));
        break;
      case Hold::TextureReleasedAgain:
        material->SetMainTexture(bundle.TextureOf(statue));
        // Letting go must make the bundle free again: what counts is who holds the texture now,
        // not that it was once handed out.
        material->SetMainTexture(nullptr);
        break;
    }
    EXPECT_EQ(bundle.IsInUse(), c.inUse);
    // The test made this copy itself, so it removes it here and the next case starts without it.
    if (instance) world.DestroyImmediate(instance);
  }
}

TEST_F(LoadedContentBundleTest, AnUndecodableTextureLeavesTheTemplateWithoutIt) {
  ContentBundleDocument doc = SampleDocument();
  // Three bytes that are no picture. The asset still exists under its name, so the trouble first
  // shows when the texture is decoded.
  doc.assets["stone.png"] = {1, 2, 3};
  LoadedContentBundle bundle(std::move(doc), world);
  const auto templates = bundle.LoadAllTemplates();
  ASSERT_EQ(templates.size(), 2u);
  EXPECT_EQ(bundle.TextureOf(templates[0].Get()), nullptr);
  // The renderer comes from the mesh entry, so it stays although the picture could not be read;
  // the log must name the asset.
  EXPECT_NE(templates[0]->GetComponent<Engine::MeshRenderer>(), nullptr);
  EXPECT_TRUE(world.GetLog().Contains("stone.png"));
}

}  // namespace
}  // namespace Mirvel::Platform::Media
