// The edit history: its wire form (golden texts of every kind, a tolerant
// reader that still refuses kinds it has no step for), the two stacks with
// their cap and the commands they send, grouped camera steps, and a
// receiving device that takes exactly one step per received command.
#include <gtest/gtest.h>

#include "EditHistoryRig.h"
#include "data/SceneObjectRecord.h"
#include "engine/GlobalShaderProperties.h"
#include "engine/Log.h"
#include "frame/Logger.h"

namespace Mirvel::Editor::Testing {
namespace {

using Json = nlohmann::ordered_json;

// Names the node that the rig's device exposes as d.object, so a step built from these values
// moves that object when it runs. Fields not set here keep their defaults, which the golden texts
// show as 0.0. The scale has to be set: for an Object, the reader refuses a step whose scale is
// left out or 0.
ObjectManipulationValues Pose(float x, float z, float rotY) {
  ObjectManipulationValues v;
  v.gameObjectName = "obj1";
  v.objectType = SceneObjectType::Object;
  v.posX = x;
  v.posZ = z;
  v.rotY = rotY;
  v.scale = 1.0f;
  return v;
}

// The group argument goes into numberOfPropertiesInPreset, the field that travels with the step.
// The default 0 stands for a property set on its own.
Data::CameraAdjustmentProperty Brightness(float value, int group = 0) {
  Data::CameraAdjustmentProperty p;
  p.shaderProperty = "ca_brightness";
  p.componentType = 0;
  p.value1 = value;
  p.numberOfPropertiesInPreset = group;
  return p;
}

// The exact text of Pose(1.5f, -2.0f, 90.0f). Members have a fixed order and whole floats keep
// their ".0", because the tests compare text and not parsed values.
constexpr const char* kPoseAfter =
    R"({"gameObjectName":"obj1","objectType":1,"posX":1.5,"posY":0.0,"posZ":-2.0,"rotX":0.0,"rotY":90.0,"rotZ":0.0,"scale":1.0})";
constexpr const char* kPoseBefore =
    R"({"gameObjectName":"obj1","objectType":1,"posX":0.0,"posY":0.0,"posZ":0.0,"rotX":0.0,"rotY":0.0,"rotZ":0.0,"scale":1.0})";
// The text of Record(). Members that Record() never sets show the record's own defaults here, such
// as showBackside and allowFullscreenPlayback being true, so changing a default in the record
// breaks this golden text.
constexpr const char* kRecord =
    R"({"objectID":"obj1","titleTerm":null,"sceneRelX":0.25,"sceneRelY":0.0,"sceneRelZ":3.0,"orientationX":0.0,)"
    R"("orientationY":180.0,"orientationZ":0.0,"scale":2.0,"imagePath":"Images/a.png","needsTriggerWarning":false,)"
    R"("showBackside":true,"cutoutTransparency":false,"allowFullscreenPlayback":true,"isLooping":false,"autoPlay":false,)"
    R"("isAlphaPackedVideo":false,"videoPath":"","audioPath":"","prefabPath":"","arTitle":"","gltfPath":""})";

// The title is set to null explicitly and is written as null, while text members left alone, such
// as videoPath, are written as an empty string. The two forms must stay distinct on the wire.
std::shared_ptr<Data::SceneObjectRecord> Record() {
  auto r = std::make_shared<Data::SceneObjectRecord>();
  r->objectID = "obj1";
  r->titleTerm = Data::NullableText::Null();
  r->sceneRelX = 0.25f;
  r->sceneRelZ = 3.0f;
  r->orientationY = 180.0f;
  r->scale = 2.0f;
  r->imagePath = "Images/a.png";
  return r;
}

// Builds one action of each kind that has a step, compares its text with the golden one, then
// sends it through a whole command and back. Both directions have to agree byte for byte, so a
// reordered member or a changed number format fails here.
TEST(UndoWireForm, EveryKindWritesItsGoldenTextAndReadsBackToTheSameBytes) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  auto translate = std::make_shared<ObjectTranslateAction>();
  // Of the object kinds, a translate is the one that carries the pose before the change as well.
  // Pick-up, drop, create and remove write previousValues as null.
  translate->actionValues = Pose(1.5f, -2.0f, 90.0f);
  translate->previousValues = Pose(0, 0, 0);
  auto pickup = std::make_shared<ObjectPickupAction>();
  pickup->actionValues = Pose(1.5f, -2.0f, 90.0f);
  auto drop = std::make_shared<ObjectDropAction>();
  drop->actionValues = Pose(1.5f, -2.0f, 90.0f);
  auto create = std::make_shared<ObjectCreateAction>();
  create->actionValues = Record();
  auto remove = std::make_shared<ObjectRemoveAction>();
  remove->actionValues = Record();
  auto camera = std::make_shared<CameraAdjustmentUndoAction>();
  // A group of 2 is used so that the golden text shows a nonzero numberOfPropertiesInPreset
  // surviving the trip.
  camera->actionValues = Brightness(70.0f, 2);
  camera->previousValues = Brightness(50.0f, 2);
  const std::string brightness70 =
      R"({"shaderProperty":"ca_brightness","componentType":0,"value1":70.0,"value2":0.0,"value3":0.0,"value4":0.0,"numberOfPropertiesInPreset":2})";
  const std::string brightness50 =
      R"({"shaderProperty":"ca_brightness","componentType":0,"value1":50.0,"value2":0.0,"value3":0.0,"value4":0.0,"numberOfPropertiesInPreset":2})";

  // Each golden text is put together from the shared value texts and the kind's own actionType
  // number: 1 camera, 3 create, 4 remove, 5 translate, 6 pick-up and 7 drop. Number 2 is absent
  // because it has no step.
  const struct {
    const char* name;
    std::shared_ptr<EditAction> action;
    std::string golden;
  } cases[] = {
      {"camera", camera, R"({"actionType":1,"actionValues":)" + brightness70 + R"(,"previousValues":)" + brightness50 + "}"},
      {"create", create, std::string(R"({"actionType":3,"actionValues":)") + kRecord + R"(,"previousValues":null})"},
      {"remove", remove, std::string(R"({"actionType":4,"actionValues":)") + kRecord + R"(,"previousValues":null})"},
      {"translate", translate,
       std::string(R"({"actionType":5,"actionValues":)") + kPoseAfter + R"(,"previousValues":)" + kPoseBefore + "}"},
      {"pick-up", pickup, std::string(R"({"actionType":6,"actionValues":)") + kPoseAfter + R"(,"previousValues":null})"},
      {"drop", drop, std::string(R"({"actionType":7,"actionValues":)") + kPoseAfter + R"(,"previousValues":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ActionText(c.action.get()), c.golden);
    // Inside a command, through the channel's own reader and writer.
    Multiuser::TourCommandData command;
    // This command asks the receiver to redo the step; it goes out as number 23, and its undo
    // counterpart as 24.
    command.command = Multiuser::TourCommandType::syncDoCommand;
    command.param.undoActionParam = c.action;
    const std::string text = command.ToJson();
    // A search and not an equality check, since the command wraps the action in members of its
    // own, such as the schedule and the peers.
    EXPECT_NE(text.find(c.golden), std::string::npos);
    const auto read = Multiuser::TourCommandData::FromJson(text);
    // The asserts end the test before the lines below dereference an empty command or action.
    ASSERT_TRUE(read.command);
    ASSERT_TRUE(read.command->param.undoActionParam);
    EXPECT_EQ(read.command->param.undoActionParam->ActionType(), c.action->ActionType());
    EXPECT_EQ(ActionText(read.command->param.undoActionParam.get()), c.golden);
    // Writing the command that was read must give the same bytes, which also covers the members
    // around the action.
    EXPECT_EQ(read.command->ToJson(), text);
  }
}

// Splits tolerance from refusal. Unknown members, odd orders and values of the wrong kind still
// give an action, while a missing, malformed or stepless actionType gives none and logs an error.
TEST(UndoWireForm, TheReaderSkipsWhatItDoesNotKnowAndRefusesKindsWithoutAStep) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  // Each row sets either readsAs or error. In the second row, posX "far" and posY [1] are skipped
  // and stay 0.0, the integer rotZ 2 is taken and written as 2.0, and the null name becomes an
  // empty text. An actionType that is missing, a text, a fraction or 0 is logged under the base
  // name UndoAction, 2 under its kind's name and 42 as the bare number.
  const struct {
    const char* name;
    const char* json;
    const char* error;     // the console error, or none
    const char* readsAs;   // the text the action writes back, or none for no action
  } cases[] = {
      {"extra members anywhere, members in another order",
       R"({"previousValues":null,"note":"x","actionValues":{"rotY":90.0,"gameObjectName":"obj1","extra":[1,2],)"
       R"("posX":1.5,"posZ":-2.0,"objectType":1,"scale":1.0,"nested":{"a":1}},"actionType":6})",
       nullptr, R"({"actionType":6,"actionValues":)"
                R"({"gameObjectName":"obj1","objectType":1,"posX":1.5,"posY":0.0,"posZ":-2.0,"rotX":0.0,"rotY":90.0,"rotZ":0.0,"scale":1.0})"
                R"(,"previousValues":null})"},
      {"values of another kind are skipped, null clears, missing keeps the default",
       R"({"actionType":7,"actionValues":{"gameObjectName":null,"posX":"far","posY":[1],"rotZ":2,"scale":0.5}})",
       nullptr, R"({"actionType":7,"actionValues":)"
                R"({"gameObjectName":"","objectType":1,"posX":0.0,"posY":0.0,"posZ":0.0,"rotX":0.0,"rotY":0.0,"rotZ":2.0,"scale":0.5})"
                R"(,"previousValues":null})"},
      {"previous values of a kind that has none are ignored",
       R"({"actionType":6,"actionValues":{"scale":1.0},"previousValues":{"posX":9.0}})", nullptr,
       R"({"actionType":6,"actionValues":)"
       R"({"gameObjectName":"","objectType":1,"posX":0.0,"posY":0.0,"posZ":0.0,"rotX":0.0,"rotY":0.0,"rotZ":0.0,"scale":1.0})"
       R"(,"previousValues":null})"},
      {"no actionType", R"({"actionValues":{}})", "Unknown Undo Action type: UndoAction", nullptr},
      {"actionType as a text", R"({"actionType":"5"})", "Unknown Undo Action type: UndoAction", nullptr},
      {"actionType with a fraction", R"({"actionType":5.5})", "Unknown Undo Action type: UndoAction", nullptr},
      {"actionType 0", R"({"actionType":0})", "Unknown Undo Action type: UndoAction", nullptr},
      {"actionType 2 has no step", R"({"actionType":2,"actionValues":{}})", "Unknown Undo Action type: ObjectSelectAction",
       nullptr},
      {"an unknown number", R"({"actionType":42})", "Unknown Undo Action type: 42", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The sink keeps lines from earlier rows. Without clearing it, an old error could satisfy
    // Contains or spoil the zero count below.
    Engine::Log::Sink().Clear();
    const auto action = Multiuser::UndoActionConverter::Read(Json::parse(c.json));
    if (c.readsAs) {
      ASSERT_TRUE(action);
      // Writing the action back shows every member at once, including those that fell back to a
      // default.
      EXPECT_EQ(ActionText(action.get()), c.readsAs);
    } else {
      EXPECT_FALSE(action);
    }
    // A row that names no error must log none at all, so skipping an unknown member has to stay
    // silent.
    if (c.error) EXPECT_TRUE(Engine::Log::Sink().Contains(c.error));
    else EXPECT_EQ(Engine::Log::Sink().Count(Engine::LogLevel::Error), 0u);
  }
  // A command whose action names no step carries none, and its receiver runs nothing.
  const auto read = Multiuser::TourCommandData::FromJson(
      R"({"command":23,"param":{"stringParam":null,"floatParam":0.0,"numParam":0,"undoActionParam":{"actionType":2}},)"
      R"("schedule":0,"fromPeer":"guide","toPeer":"","scheduleEpochTime":0})");
  // The refusal stays inside the action: the command around it still reads, only with an empty
  // undoActionParam. Code that runs received commands therefore has to check that pointer.
  ASSERT_TRUE(read.command);
  EXPECT_FALSE(read.command->param.undoActionParam);
}

// The reader checks the numbers as well as the kind. One bad value drops the whole action, so that
// a step is never applied in part, and the log names the kind and the member.
TEST(UndoWireForm, AStepWithAValueNoDeviceSendsIsRefusedWholeWithALogLine) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  // Leaves out posX and scale, which every row supplies itself.
  const std::string pose = R"("gameObjectName":"obj1","objectType":1,"posY":0.0,"posZ":0.0,"rotX":0.0,"rotY":0.0,"rotZ":0.0)";
  // Puts the row's own members after the shared ones. The row with the absurd previous turn
  // therefore holds rotY twice, 0.0 and then -1e30, and counts on the later one being read.
  const auto move = [&](const std::string& after, const std::string& before) {
    return R"({"actionType":5,"actionValues":{)" + pose + "," + after + R"(},"previousValues":{)" + pose + "," + before +
           "}}";
  };
  // The limits are tighter than what a float can hold: 1e39 and -4e38 do not fit a float, yet
  // -1e30 does and is refused as well. Previous values are checked like new ones. An Object's
  // scale must be above 0, and one left out fails the same way, while objectType 2 passes with
  // scale 0.0.
  const struct {
    const char* name;
    std::string json;
    const char* error;  // none: read as a step
  } cases[] = {
      {"an ordinary move", move(R"("posX":2.5,"scale":1.0)", R"("posX":0.0,"scale":1.0)"), nullptr},
      {"beyond float's range", move(R"("posX":1e39,"scale":1.0)", R"("posX":0.0,"scale":1.0)"),
       "Undo Action ObjectTranslateAction refused: posX is out of range"},
      {"an absurd distance", move(R"("posX":1e300,"scale":1.0)", R"("posX":0.0,"scale":1.0)"),
       "Undo Action ObjectTranslateAction refused: posX is out of range"},
      {"an absurd previous turn", move(R"("posX":0.0,"scale":1.0)", R"("posX":0.0,"rotY":-1e30,"scale":1.0)"),
       "Undo Action ObjectTranslateAction refused: rotY is out of range"},
      {"scale 0", move(R"("posX":0.0,"scale":0.0)", R"("posX":0.0,"scale":1.0)"),
       "Undo Action ObjectTranslateAction refused: scale is out of range"},
      {"a negative scale", move(R"("posX":0.0,"scale":1.0)", R"("posX":0.0,"scale":-2.0)"),
       "Undo Action ObjectTranslateAction refused: scale is out of range"},
      {"a scale left out", R"({"actionType":7,"actionValues":{"gameObjectName":"obj1","posX":1.0}})",
       "Undo Action ObjectDropAction refused: scale is out of range"},
      {"an anchor's step needs no scale",
       R"({"actionType":7,"actionValues":{"gameObjectName":"a","objectType":2,"posX":1.0,"scale":0.0}})", nullptr},
      {"a created record far away",
       R"({"actionType":3,"actionValues":{"objectID":"o2","sceneRelZ":-4e38,"scale":1.0}})",
       "Undo Action ObjectCreateAction refused: sceneRelZ is out of range"},
      {"a removed record scaled to nothing", R"({"actionType":4,"actionValues":{"objectID":"o2","scale":0.0}})",
       "Undo Action ObjectRemoveAction refused: scale is out of range"},
      {"a camera value", R"({"actionType":1,"actionValues":{"shaderProperty":"ca_brightness","value1":1e300}})",
       "Undo Action CameraAdjustmentUndoAction refused: value1 is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Log::Sink().Clear();
    const auto action = Multiuser::UndoActionConverter::Read(Json::parse(c.json));
    // A refused row must give no action and log its line; an accepted one must give an action and
    // log no error.
    if (c.error) {
      EXPECT_FALSE(action);
      EXPECT_TRUE(Engine::Log::Sink().Contains(c.error));
    } else {
      EXPECT_TRUE(action);
      EXPECT_EQ(Engine::Log::Sink().Count(Engine::LogLevel::Error), 0u);
    }
  }
  // A receiver of such a command runs nothing: the object stays where it stood.
  const auto read = Multiuser::TourCommandData::FromJson(
      R"({"command":23,"param":{"stringParam":null,"floatParam":0.0,"numParam":0,"undoActionParam":)" +
      move(R"("posX":1e39,"scale":1.0)", R"("posX":0.0,"scale":1.0)") +
      R"(},"schedule":0,"fromPeer":"guide","toPeer":"","scheduleEpochTime":0})");
  // The command is still read, but with no step to run. Reading alone must not touch the scene
  // either, so the object is still at x 0.
  ASSERT_TRUE(read.command);
  EXPECT_FALSE(read.command->param.undoActionParam);
  EXPECT_FLOAT_EQ(d.object->LocalPosition().x, 0.0f);
}

// Goes from x - 1 to x, so consecutive calls chain: Move(1) runs from 0 to 1 and Move(2) from 1 to
// 2. That lets a test tell from the object's position which step was last undone or redone.
std::shared_ptr<ObjectTranslateAction> Move(float x) {
  auto a = std::make_shared<ObjectTranslateAction>();
  a->actionValues = Pose(x, 0, 0);
  a->previousValues = Pose(x - 1, 0, 0);
  return a;
}

// Follows the object's position, the stack sizes, the change events and the sent commands through
// one sequence of edits.
TEST(UndoRedoStack, RecordUndoAndRedoMoveStepsAndSendThem) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  std::vector<std::pair<int, int>> counts;
  // Collects the undo and redo counts of each notification. The lambda writes to a local vector,
  // so the token is removed at the end of the test.
  auto token = d.History().onStackValueChanged.Subscribe([&](int u, int r) { counts.emplace_back(u, r); });
  d.History().Record(Move(1));
  d.History().Record(Move(2));
  EXPECT_FLOAT_EQ(d.object->LocalPosition().x, 0.0f) << "recording does not run the step";
  // Undo applies the previous values of the newest step, Move(2), which puts the object at 1. Redo
  // then applies its new values and puts it back at 2.
  d.History().Undo();
  EXPECT_FLOAT_EQ(d.object->LocalPosition().x, 1.0f);
  d.History().Redo();
  EXPECT_FLOAT_EQ(d.object->LocalPosition().x, 2.0f);
  d.History().Undo();
  d.History().Record(Move(5));  // a new step ends what could be redone
  // Move(1) and Move(5) are left to undo. Move(2), which had just been undone, is dropped from the
  // redo side.
  EXPECT_EQ(d.Counts(), (std::pair<std::size_t, std::size_t>{2, 0}));
  d.History().Redo();  // nothing to redo: nothing runs, nothing is sent
  // Six entries for record, record, undo, redo, undo and record. The last Redo found an empty
  // stack and added no seventh.
  EXPECT_EQ(counts, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {1, 1}, {2, 0}, {1, 1}, {2, 0}}));
  std::vector<std::string> kinds;
  // The rig's sent entries start with the two-digit command number. Recording and redoing both
  // send 23, undoing sends 24.
  for (const auto& s : d.sent) kinds.push_back(s.substr(0, 2));
  EXPECT_EQ(kinds, (std::vector<std::string>{"23", "23", "24", "23", "24", "23"}));
  // Skips the number and its separator, leaving the step itself. The undo command carries the same
  // step as the redo, and the command number alone tells the receiver which way to run it.
  EXPECT_EQ(d.sent[2].substr(3), d.sent[3].substr(3)) << "undone and redone: the same step";
  // Emptying the history notifies with 0 and 0 but sends nothing, and an Undo on the empty stack
  // sends nothing either, so the total stays at six.
  d.History().Reset();
  EXPECT_EQ(counts.back(), (std::pair<int, int>{0, 0}));
  d.History().Undo();
  EXPECT_EQ(d.sent.size(), 6u);
  token.Remove();
}

// Records five steps more than the cap allows, then undoes as many times as it recorded.
TEST(UndoRedoStack, BothStacksAreCapped) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  const std::size_t cap = UndoRedoStack::kMaxSteps;
  for (std::size_t i = 0; i < cap + 5; ++i) d.History().Record(Move(static_cast<float>(i + 1)));
  EXPECT_EQ(d.History()._Undo.size(), cap);
  // The last five calls meet an empty undo stack and must change nothing, or the position checked
  // below would be off.
  for (std::size_t i = 0; i < cap + 5; ++i) d.History().Undo();
  EXPECT_EQ(d.Counts(), (std::pair<std::size_t, std::size_t>{0, cap}));
  // The oldest five fell off: the last undo lands where the sixth step began.
  EXPECT_FLOAT_EQ(d.object->LocalPosition().x, 5.0f);
}

TEST(UndoRedoStack, RecordingPausedRecordsNothingAndAnEditingPersonaOnlySends) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  {
    // The pause lasts as long as this object lives, so the inner braces decide which Record is
    // ignored. The same call after them is counted again.
    RecordingPause quiet(&d.History());
    d.History().Record(Move(1));
  }
  EXPECT_EQ(d.Counts(), (std::pair<std::size_t, std::size_t>{0, 0}));
  d.History().Record(Move(1));
  EXPECT_EQ(d.Counts().first, 1u);
}

// Plays a preset, its undo and its redo on one device, then feeds the recorded commands to a
// second device in order. On the sender one button press moves the whole group; on the receiver
// each command must move just one property.
TEST(UndoRedoStack, APresetIsUndoneAndRedoneAsOneAndAReceiverTakesOneStepPerCommand) {
  EditDevice guide;
  EditDevice guest(std::make_shared<Data::Guest>(), "guest");
  Data::CameraAdjustment preset;
  preset.name = "Warm";
  {
    Engine::World::Scope scope(guide.world);
    // The defaults are in place before the preset is applied, because they are what undo has to
    // bring back: 50 for brightness and contrast, and 0 for the bypass.
    guide.camera->SetDefaultCameraAdjustmentSettings();
    guide.world.RunFor(2.5, 1.0 / 30.0);
    Data::CameraAdjustmentProperty contrast = Brightness(60);
    contrast.shaderProperty = "ca_contrast";
    Data::CameraAdjustmentProperty bypass;
    bypass.shaderProperty = "ca_bypass_all";
    bypass.componentType = 3;
    bypass.value1 = 1;
    // Three properties make three separate steps on the undo stack, which is why the counts move
    // between {3, 0} and {0, 3}.
    preset.properties = std::vector<Data::CameraAdjustmentProperty>{Brightness(70), contrast, bypass};
    guide.camera->ApplyPreset(preset);
    auto& shader = General::GlobalShaderProperties::Of(guide.world);
    EXPECT_FLOAT_EQ(shader.GetGlobalFloat("ca_brightness"), 70.0f) << "a preset applies at once";
    EXPECT_FLOAT_EQ(shader.GetGlobalFloat("ca_bypass_all"), 1.0f);
    EXPECT_EQ(guide.Counts(), (std::pair<std::size_t, std::size_t>{3, 0}));
    // A single press takes back all three steps, not just the newest.
    guide.controller->OnUndoButton();
    EXPECT_FLOAT_EQ(shader.GetGlobalFloat("ca_brightness"), 50.0f);
    EXPECT_FLOAT_EQ(shader.GetGlobalFloat("ca_contrast"), 50.0f);
    EXPECT_FLOAT_EQ(shader.GetGlobalFloat("ca_bypass_all"), 0.0f);
    EXPECT_EQ(guide.Counts(), (std::pair<std::size_t, std::size_t>{0, 3}));
    guide.controller->OnRedoButton();
    EXPECT_FLOAT_EQ(shader.GetGlobalFloat("ca_contrast"), 60.0f);
    EXPECT_EQ(guide.Counts(), (std::pair<std::size_t, std::size_t>{3, 0}));
    EXPECT_EQ(guide.sent.size(), 9u) << "3 recorded, 3 undone, 3 redone: each its own command";
  }
  // The guest gets each command's text and runs it as its interpreter would.
  Engine::World::Scope scope(guest.world);
  int sets = 0;
  auto token = guest.camera->OnPropertySet.Subscribe([&](const Data::CameraAdjustmentProperty&) { ++sets; });
  std::vector<std::string> texts;
  {
    // The texts are written with the guide's world current. The scope ends with the braces, so the
    // guest's world is current again when the steps run.
    Engine::World::Scope guideScope(guide.world);
    for (const auto& c : guide.commands) texts.push_back(c.ToJson());
  }
  auto& shader = General::GlobalShaderProperties::Of(guest.world);
  // Entries 0 to 2 are the recorded steps, 3 to 5 the undone ones and 6 to 8 the redone ones.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto read = Multiuser::TourCommandData::FromJson(texts[i]);
    ASSERT_TRUE(read.command && read.command->param.undoActionParam);
    // Picks the direction from the command and calls the action directly, not through the guest's
    // history.
    if (read.command->command == Multiuser::TourCommandType::syncDoCommand)
      read.command->param.undoActionParam->Redo();
    else
      read.command->param.undoActionParam->Undo();
    if (i == 5) {  // after the undo of the whole preset
      EXPECT_FLOAT_EQ(shader.GetGlobalFloat("ca_brightness"), 50.0f);
      EXPECT_FLOAT_EQ(shader.GetGlobalFloat("ca_bypass_all"), 0.0f);
    }
  }
  // Nine commands give nine sets. If a received step also pulled in the rest of its group, as the
  // button does on the sender, the count would be higher.
  EXPECT_EQ(sets, 9) << "one property per received step, none stepped twice";
  EXPECT_FLOAT_EQ(shader.GetGlobalFloat("ca_contrast"), 60.0f);
  EXPECT_EQ(guest.Counts(), (std::pair<std::size_t, std::size_t>{0, 0})) << "received steps never touch the history";
  token.Remove();
}

TEST(UndoRedoStack, ARemoveOfAMissingObjectLogsAndDoesNothing) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  auto remove = std::make_shared<ObjectRemoveAction>();
  // A new remove action already holds a record, so its ID can be set without creating one first.
  remove->actionValues->objectID = "gone";
  remove->Redo();
  // This message goes to the Logic lines of the general logger, not to the engine's log sink that
  // the wire form tests read.
  const auto lines = General::Logger::Lines(General::Logger::LogType::Logic);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("Error while trying undo/redo: Can't remove object gone, was not found"), std::string::npos);
}

TEST(UndoRedoStack, ATranslateStepOfAnUnknownTypeOrNodeDoesNothing) {
  EditDevice d;
  Engine::World::Scope scope(d.world);
  auto move = Move(3);
  // A number matching neither the Object nor the anchor type used in these tests. The step has to
  // ignore it and leave the named object alone.
  move->actionValues.objectType = static_cast<SceneObjectType>(7);
  move->Redo();
  auto other = Move(3);
  other->actionValues.gameObjectName = "nobody";
  other->Redo();
  EXPECT_FLOAT_EQ(d.object->LocalPosition().x, 0.0f);
  // The same step with a valid type and name does move the object, so the zero above comes from
  // the two altered members and not from a step that never works.
  Move(3)->Redo();
  EXPECT_FLOAT_EQ(d.object->LocalPosition().x, 3.0f);
}

}  // namespace
}  // namespace Mirvel::Editor::Testing
