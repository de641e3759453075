// The in-AR editor on the assembled app: a guide moves an object and
// changes the camera image during a guided tour, the guest's phone follows
// each step and each undo; a freshly added object that is still carried is
// thrown away by undo without touching the history.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/TourPhones.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARSceneManager.h"
#include "host/EditorActs.h"
#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "editor/CameraAdjustmentController.h"
#include "editor/DeridiriContentInfo.h"
#include "editor/DeridiriManager.h"
#include "editor/EditToolbar.h"
#include "editor/ManipulationGestures.h"
#include "editor/SceneListItemManager.h"
#include "editor/SceneOrganizer.h"
#include "editor/ObjectManipulation.h"
#include "editor/UndoActions.h"
#include "editor/UndoRedoStack.h"
#include "engine/Camera.h"
#include "engine/GlobalShaderProperties.h"
#include "engine/InputState.h"
#include "engine/Screen.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARRaycastManager.h"
#include "platform/peer/LoopbackPeerNetwork.h"

namespace Mirvel::App {
namespace {

// Searches the direct children of the shown scene's root and returns the first with the object
// tag. Null means no scene manager, no current scene or no such child. The tests pass that on as a
// false result, so a missing object stops them at an assertion with a dump of the phone's log.
Engine::Node* FirstObject(Engine::World& w) {
  auto* scenes = w.FindComponent<ARScene::ARSceneManager>();
  Engine::Node* root = scenes ? scenes->currentARSceneGO.Get() : nullptr;
  if (!root) return nullptr;
  for (Engine::Node* child : root->Children())
    if (child->Tag() == "varevedodoObjectPrefab") return child;
  return nullptr;
}

// Finds an object by node name, which in these tests equals the objectID of its record. The same
// name therefore finds the object on the guest's phone, and null after a removal shows that the
// node has left the scene.
Engine::Node* Named(Engine::World& w, const std::string& name) {
  auto* scenes = w.FindComponent<ARScene::ARSceneManager>();
  Engine::Node* root = scenes ? scenes->currentARSceneGO.Get() : nullptr;
  if (!root) return nullptr;
  for (Engine::Node* child : root->Children())
    if (child->Name() == name) return child;
  return nullptr;
}

Editor::ObjectManipulation* Manipulation(Engine::World& w) { return w.FindComponent<Editor::ObjectManipulation>(true); }
Editor::UndoRedoController* History(Engine::World& w) { return w.FindComponent<Editor::UndoRedoController>(true); }
// The pair is undo steps first, redo steps second: {1, 0} is one recorded step with nothing to
// redo, {0, 2} is two steps both taken back.
std::pair<std::size_t, std::size_t> Counts(Engine::World& w) {
  auto& h = History(w)->undoRedoStack;
  return {h._Undo.size(), h._Redo.size()};
}
float Brightness(Engine::World& w) { return General::GlobalShaderProperties::Of(w).GetGlobalFloat("ca_brightness"); }

// A finger lifted in the middle of the screen after a gesture.
void LiftFinger(Engine::World& w) {
  // Calls the handler directly instead of sending touches, so a test can set a node's position
  // itself and then have the change taken as a finished gesture.
  Editor::ObjectManipulation* m = Manipulation(w);
  Engine::Camera* camera = m->arCamera();
  m->UndoStateHandler(glm::vec2(camera->pixelWidth / 2.0f, camera->pixelHeight / 2.0f), false);
}

// Two phones joined by one loopback network. The network is declared first because members are
// initialised in order of declaration and both phones take it in their initialisers. Tests that
// need a lone creator build their own phone without this network and put it in phones in place of
// the pair.
struct EditInARApp : ::testing::Test, TourPhones {
  std::shared_ptr<Platform::Peer::LoopbackPeerNetwork> network = Platform::Peer::LoopbackPeerNetwork::Create();
  TourPhone guide{"guide", std::make_shared<Data::Guide>(), network};
  TourPhone guest{"guest", std::make_shared<Data::Guest>(), network};
  using TourPhones::Run;
  EditInARApp() { phones = {&guide, &guest}; }
};

// Makes two different kinds of step, a move and a brightness change, and takes them back in
// reverse order. After each one the guest's phone is read rather than the guide's, so the check
// covers the way over the network as well as the edit itself.
TEST_F(EditInARApp, TheGuestFollowsTheGuidesMoveAndCameraChangeAndEachUndo) {
  guide.Start();
  guest.Start();
  EnterFirstStation(guide);
  Calibrate({&guide, &guest});
  Run(2.0);

  std::string name;
  glm::vec3 before(0.0f);
  ASSERT_TRUE(guide.On([&](Engine::World& w) {
    Engine::Node* node = FirstObject(w);
    if (!node) return false;
    w.FindComponent<Editor::EditToolbar>(true)->Show(true);
    Editor::ObjectManipulation* m = Manipulation(w);
    m->selectedObjectType = Editor::SceneObjectType::Object;
    m->Select(node);
    name = node->Name();
    before = node->LocalPosition();
    // The move changes x and z by different amounts and signs, so swapped or mirrored axes on the
    // guest would show up. It has to come after Select and before the finger lift, which records
    // the step.
    node->SetLocalPosition(before + glm::vec3(0.5f, 0.0f, -1.0f));  // what a drag does
    LiftFinger(w);
    return true;
  })) << guide.Dump();
  EXPECT_EQ(guide.On(Counts), (std::pair<std::size_t, std::size_t>{1, 0}));
  Run(1.5);
  // Looks the node up afresh at each call instead of keeping a pointer. A missing node gives -999,
  // which fails the comparison with the phone's dump rather than crashing.
  const auto guestPosition = [&] {
    return guest.On([&](Engine::World& w) {
      Engine::Node* node = Named(w, name);
      return node ? node->LocalPosition() : glm::vec3(-999.0f);
    });
  };
  EXPECT_NEAR(guestPosition().x, before.x + 0.5f, 1e-4) << guest.Dump();
  EXPECT_NEAR(guestPosition().z, before.z - 1.0f, 1e-4);

  guide.On([](Engine::World& w) {
    Data::CameraAdjustmentProperty brighter;
    brighter.shaderProperty = "ca_brightness";
    brighter.value1 = 70.0f;
    w.FindComponent<Editor::CameraAdjustmentController>(true)->ChangeFromControl(brighter);
    return true;
  });
  Run(1.5);
  EXPECT_FLOAT_EQ(guest.On(Brightness), 70.0f) << guest.Dump();
  EXPECT_EQ(guest.On(Counts), (std::pair<std::size_t, std::size_t>{0, 0})) << "a guest's own history stays empty";

  guide.On([](Engine::World& w) { History(w)->OnUndoButton(); return true; });
  Run(1.5);
  // 50 is the brightness before the change to 70. The camera change was the last step, so the
  // first undo takes it back and leaves the move standing for the second.
  EXPECT_FLOAT_EQ(guest.On(Brightness), 50.0f);
  guide.On([](Engine::World& w) { History(w)->OnUndoButton(); return true; });
  Run(1.5);
  EXPECT_NEAR(guestPosition().x, before.x, 1e-4);
  EXPECT_NEAR(guestPosition().z, before.z, 1e-4);
  EXPECT_FALSE(guest.Line("edit: object " + name).empty()) << guest.Dump();
  // Both undone steps now wait on the redo side, in the guide's history alone.
  EXPECT_EQ(guide.On(Counts), (std::pair<std::size_t, std::size_t>{0, 2}));
}

// The record of the named object in this phone's database.
std::shared_ptr<Data::SceneObjectRecord> RecordNamed(Engine::World& w, const std::string& id) {
  // Searches the scenes of the whole database, not just the current one, and returns the shared
  // record itself rather than a copy, so each call sees its present values. The checks cover a
  // content manager without a database callback, a callback that returns null, and empty entries
  // in the lists.
  auto* content = w.FindComponent<Location::ContentManager>();
  Data::DatabaseManager* db = content && content->databaseManager ? content->databaseManager() : nullptr;
  if (!db) return nullptr;
  for (const auto& scene : db->scenes())
    if (scene)
      for (const auto& r : scene->objects)
        if (r && r->objectID == id) return r;
  return nullptr;
}

// Follows the saved record instead of the node. A node can go back to its place while its record
// keeps the moved position, and the mistake would then only appear after saving and loading. The
// test therefore compares the record after the move, the undo, the redo and a second undo, and at
// last after a reload from the file.
TEST_F(EditInARApp, UndoOfAMoveAfterTheSelectionEndedPutsBackTheRecordThatIsSaved) {
  guide.Start();
  guest.Start();
  EnterFirstStation(guide);
  Calibrate({&guide, &guest});
  Run(2.0);
  std::string name;
  glm::vec3 before(0.0f);
  ASSERT_TRUE(guide.On([&](Engine::World& w) {
    Engine::Node* node = FirstObject(w);
    if (!node) return false;
    w.FindComponent<Editor::EditToolbar>(true)->Show(true);
    Editor::ObjectManipulation* m = Manipulation(w);
    m->selectedObjectType = Editor::SceneObjectType::Object;
    m->Select(node);
    name = node->Name();
    before = node->LocalPosition();
    node->SetLocalPosition(before + glm::vec3(1.0f, 0.0f, 0.5f));
    LiftFinger(w);
    // Ends the selection before the undo. From here the undo can't lean on the selected object and
    // has to find the record through the step itself.
    m->Deselect(true);
    return true;
  })) << guide.Dump();
  Run(1.5);
  const auto recordX = [&](TourPhone& phone) {
    return phone.On([&](Engine::World& w) {
      auto r = RecordNamed(w, name);
      return r ? r->sceneRelX : -999.0f;
    });
  };
  // Asserted rather than expected: if the move had not reached the record, the record would still
  // hold the old x and the check after the undo would pass without proving anything.
  ASSERT_NEAR(recordX(guide), before.x + 1.0f, 1e-4) << "the move is in the record";
  EXPECT_NEAR(recordX(guest), before.x + 1.0f, 1e-4) << "and in the guest's";

  guide.On([](Engine::World& w) { History(w)->OnUndoButton(); return true; });
  Run(1.5);
  EXPECT_NEAR(recordX(guide), before.x, 1e-4) << "nothing was selected: the step's own object's record goes back";
  EXPECT_NEAR(recordX(guest), before.x, 1e-4) << "the receiver writes its record too";
  guide.On([](Engine::World& w) { History(w)->OnRedoButton(); return true; });
  Run(1.5);
  EXPECT_NEAR(recordX(guest), before.x + 1.0f, 1e-4) << "a redo writes the records as well";
  EXPECT_NEAR(recordX(guide), before.x + 1.0f, 1e-4);
  // Undone once more so that the save below writes the original place, one metre in x and half a
  // metre in z away from the moved one.
  guide.On([](Engine::World& w) { History(w)->OnUndoButton(); return true; });
  Run(1.5);
  EXPECT_NEAR(recordX(guide), before.x, 1e-4);

  // Saved and read back from the file, the record still stands where the object stands.
  bool reloaded = false;
  guide.On([&](Engine::World& w) {
    auto* content = w.FindComponent<Location::ContentManager>();
    Data::DatabaseManager* db = content->databaseManager();
    // Saves first and loads after, in the same call, so the load reads back what this phone has
    // just written. Only the result Adopted counts as reloaded; with another answer the flag stays
    // false and the test stops.
    db->SaveFile(true);
    db->LoadJsonFileAsync(std::nullopt, false, [&](Data::DatabaseLoadResult result) {
      reloaded = result == Data::DatabaseLoadResult::Adopted;
    });
    return true;
  });
  // The load answers through its callback, so the phones run on in steps of 0.1 s until it has,
  // for at most 50 steps or 5 s.
  for (int i = 0; i < 50 && !reloaded; ++i) Run(0.1);
  ASSERT_TRUE(reloaded) << guide.Dump();
  EXPECT_NEAR(recordX(guide), before.x, 1e-4);
  EXPECT_NEAR(guide.On([&](Engine::World& w) { return RecordNamed(w, name)->sceneRelZ; }), before.z, 1e-4);

}

// Covers an object that was just added and is still in the hand. Undo must discard the node
// together with its record, and must neither use up a step nor add one.
TEST_F(EditInARApp, UndoThrowsAwayACarriedFreshObjectAndLeavesBothStacks) {
  TourPhone creator{"creator", std::make_shared<Data::Creator>()};
  phones = {&creator};
  creator.Start();
  EnterFirstStation(creator);
  Calibrate({&creator});
  Run(2.0);
  std::shared_ptr<Data::SceneObjectRecord> fresh;
  ASSERT_TRUE(creator.On([&](Engine::World& w) {
    Engine::Node* node = FirstObject(w);
    auto* content = w.FindComponent<Location::ContentManager>();
    if (!node || !content->currentScene) return false;
    w.FindComponent<Editor::EditToolbar>(true)->Show(true);
    // Clones the record of an object already in the scene, which gives a valid record to place.
    // The new objectID must be set before the placement, since the later lookups tell the copy
    // from its original by that name.
    for (const auto& r : content->currentScene->objects)
      if (r && r->objectID == node->Name()) fresh = r->Clone();
    if (!fresh) return false;
    fresh->objectID = "fresh-copy";
    w.FindComponent<ARScene::ARSceneManager>()->PositionPrefab(fresh, true, {}, {});
    return true;
  })) << creator.Dump();
  Run(1.0);
  // Returns the carried node's name, or an empty string when nothing is carried, so one comparison
  // answers both whether something is carried and what it is.
  const auto carried = [&] {
    return creator.On([](Engine::World& w) {
      Engine::Node* n = Manipulation(w)->CarriedNode();
      return n ? n->Name() : std::string();
    });
  };
  ASSERT_EQ(carried(), "fresh-copy") << creator.Dump();
  EXPECT_EQ(creator.On(Counts), (std::pair<std::size_t, std::size_t>{0, 0})) << "taking a fresh object records nothing";
  // The creator moves it while carrying it: the finger lift is a step.
  creator.On([](Engine::World& w) {
    Manipulation(w)->CarriedNode()->SetLocalPosition(glm::vec3(0.2f, 0.0f, 2.0f));
    LiftFinger(w);
    return true;
  });
  // Takes the counts after the lift and compares them whole after the undo. What must hold is that
  // the undo changes neither stack, whatever they contain at that moment.
  const auto stacks = creator.On(Counts);
  creator.On([](Engine::World& w) { History(w)->OnUndoButton(); return true; });
  Run(0.1);
  EXPECT_EQ(carried(), "");
  EXPECT_EQ(creator.On(Counts), stacks) << "throwing it away is no step";
  EXPECT_TRUE(creator.On([](Engine::World& w) { return Named(w, "fresh-copy") == nullptr; }));
  // The node and its record are separate, so each is checked: a record left in the scene's list
  // would still describe an object that is no longer there.
  EXPECT_TRUE(creator.On([](Engine::World& w) {
    for (const auto& r : w.FindComponent<Location::ContentManager>()->currentScene->objects)
      if (r && r->objectID == "fresh-copy") return false;
    return true;
  })) << "its record left the scene with it";

  // A create step whose placement answers without a node still ends the quiet spell.
  creator.On([](Engine::World& w) {
    // The ID matches no object, so the placement has no node to give back. Recording must be
    // switched on again in this case too; the flag is read after half a second to give the answer
    // time to arrive.
    auto create = std::make_shared<Editor::ObjectCreateAction>();
    create->actionValues->objectID = "names-nothing";
    create->Redo();
    return true;
  });
  Run(0.5);
  EXPECT_FALSE(creator.On([](Engine::World& w) { return History(w)->undoRedoStack.disableRecordingUndo; }));
}

// Carrying an object to a new place leaves two entries, one for the pick-up and one for the drop.
// The first undo leads back into carrying, and only the second returns the object to where it
// stood.
TEST_F(EditInARApp, APickUpAndADropAreTwoStepsThatUndoInTurn) {
  TourPhone creator{"creator", std::make_shared<Data::Creator>()};
  phones = {&creator};
  creator.Start();
  EnterFirstStation(creator);
  Calibrate({&creator});
  Run(2.0);
  std::string name;
  glm::vec3 start(0.0f);
  ASSERT_TRUE(creator.On([&](Engine::World& w) {
    Engine::Node* node = FirstObject(w);
    if (!node) return false;
    w.FindComponent<Editor::EditToolbar>(true)->Show(true);
    Editor::ObjectManipulation* m = Manipulation(w);
    m->selectedObjectType = Editor::SceneObjectType::Object;
    m->Select(node);
    name = node->Name();
    start = node->LocalPosition();
    m->OnPickupButton();
    return m->CarriedNode() == node;
  })) << creator.Dump();
  EXPECT_EQ(creator.On(Counts), (std::pair<std::size_t, std::size_t>{1, 0})) << "the pick-up";
  // Half a second of carrying lets the object leave its old place before it is dropped.
  Run(0.5);
  creator.On([](Engine::World& w) {
    Manipulation(w)->OnApplyButton();  // dropped where the camera carried it
    return true;
  });
  EXPECT_EQ(creator.On(Counts), (std::pair<std::size_t, std::size_t>{2, 0})) << "and the drop";
  const glm::vec3 dropped = creator.On([&](Engine::World& w) { return Named(w, name)->LocalPosition(); });
  // Guards the last check: if the object had been dropped where it started, finding it there after
  // both undos would prove nothing.
  EXPECT_GT(glm::distance(dropped, start), 0.1f);

  creator.On([](Engine::World& w) { History(w)->OnUndoButton(); return true; });
  // Reads the carried node with no frame run in between, so undoing the drop has to take hold
  // within the call itself.
  EXPECT_EQ(creator.On([](Engine::World& w) {
    Engine::Node* n = Manipulation(w)->CarriedNode();
    return n ? n->Name() : std::string();
  }), name) << "undoing the drop carries it again";
  creator.On([](Engine::World& w) { History(w)->OnUndoButton(); return true; });
  Run(0.1);
  const glm::vec3 back = creator.On([&](Engine::World& w) { return Named(w, name)->LocalPosition(); });
  EXPECT_NEAR(glm::distance(back, start), 0.0f, 1e-3) << "undoing the pick-up puts it down where it stood";
  EXPECT_EQ(creator.On(Counts), (std::pair<std::size_t, std::size_t>{0, 2}));
}

// Deletes through the editor's card while the object may still be in the hand. Afterwards nothing
// may hold on to it: not the carrying state, the selection, the scene, the database or the flag
// that pauses undo recording.
TEST_F(EditInARApp, DeletingTheCardOfACarriedObjectDropsItFirstAndTellsTheSceneManager) {
  TourPhone creator{"creator", std::make_shared<Data::Creator>()};
  phones = {&creator};
  creator.Start();
  EnterFirstStation(creator);
  Calibrate({&creator});
  Run(2.0);
  std::string name;
  ASSERT_TRUE(creator.On([&](Engine::World& w) {
    Engine::Node* node = FirstObject(w);
    if (!node) return false;
    w.FindComponent<Editor::EditToolbar>(true)->Show(true);
    Editor::ObjectManipulation* m = Manipulation(w);
    m->selectedObjectType = Editor::SceneObjectType::Object;
    m->Select(node);
    name = node->Name();
    m->OnPickupButton();
    return m->CarriedNode() == node;
  })) << creator.Dump();
  // Runs one editor act and returns its complaint, with nullopt for success. A press names a
  // button and the other verbs a title. The act gets a function that runs a single frame, so it
  // can let the app move on while it works.
  const auto act = [&](const char* verb, const std::string& what) {
    ScenarioActs::EditorAct a;
    a.verb = verb;
    if (a.verb == "press") a.button = what;
    else a.title = what;
    return creator.On([&](Engine::World& w) { return RunEditorAct(w, a, [this] { Run(kPhoneFrame); }); });
  };
  ASSERT_EQ(act("open", ""), std::nullopt) << creator.Dump();
  ASSERT_EQ(act("press", "scenes"), std::nullopt);
  Run(1.0);
  Editor::SceneOrganizer* scenes = creator.On([](Engine::World& w) {
    return dynamic_cast<Editor::SceneOrganizer*>(w.FindComponent<Editor::DeridiriManager>(true)->Organizer(
        Editor::DeridiriManager::DeridiriScreenType::Scenes));
  });
  // Asks the organizer for the title it displays, so that the pick below looks for the same words
  // the list shows, even for a scene whose title is made up for display.
  const std::string title = creator.On([&](Engine::World& w) {
    return scenes->DisplayTitle(*w.FindComponent<Location::ContentManager>()->currentScene);
  });
  ASSERT_EQ(act("pick", title), std::nullopt) << creator.Dump();
  Editor::SceneListItemManager* editor = scenes->openedListItemDetailView.Get();
  ASSERT_TRUE(editor);
  // Opening the panels may already have ended the carrying. The value just words the failure
  // message; the checks below hold in both cases.
  const bool carried = creator.On([&](Engine::World& w) { return Manipulation(w)->CarriedNode() != nullptr; });
  int removals = 0;
  ASSERT_TRUE(creator.On([&](Engine::World& w) {
    // Listens before the delete and compares names while the node still exists. Other objects add
    // nothing to the count, so the 1 expected later means exactly one notice for this object.
    Manipulation(w)->Listen(Manipulation(w)->onBeforeRemoveObject, [&](Engine::Node& n) { removals += n.Name() == name; });
    // The entries are weak references and not every card need have an object record, so both are
    // tested before the ID is compared. If no card matches, the lambda returns false and the
    // assertion says so.
    for (const auto& weak : editor->contentEntryList)
      if (Editor::DeridiriContentInfo* card = weak.Get(); card && card->objectRecord && card->objectRecord->objectID == name) {
        card->OnDeleteButton();
        return true;
      }
    return false;
  })) << "the scene editor shows a card of the object";
  Run(0.2);
  EXPECT_EQ(removals, 1) << "the scene manager hears of it";
  creator.On([&](Engine::World& w) {
    Editor::ObjectManipulation* m = Manipulation(w);
    EXPECT_EQ(m->CarriedNode(), nullptr) << (carried ? "it was carried" : "it was selected");
    EXPECT_FALSE(m->pickedUpObject);
    EXPECT_EQ(m->selectedObject.Get(), nullptr);
    EXPECT_EQ(Named(w, name), nullptr);
    EXPECT_EQ(RecordNamed(w, name), nullptr);
    EXPECT_FALSE(History(w)->undoRedoStack.disableRecordingUndo);
    return true;
  });
}


// A wall the simulated framework detects `metres` in front of the camera,
// and how far ahead of the camera the carried object then hangs.
TEST_F(EditInARApp, ACarriedObjectStopsBeforeADetectedWallAndGoesBackWhenItIsOutOfTheWay) {
  // Moves one simulated wall nearer and farther in front of a carrying camera and reads how far
  // ahead the object hangs. The cases run in sequence on the same carried object, so each also
  // shows that the one before left no lasting limit.
  TourPhone creator{"creator", std::make_shared<Data::Creator>()};
  phones = {&creator};
  creator.Start();
  EnterFirstStation(creator);
  Calibrate({&creator});
  Run(2.0);
  ASSERT_TRUE(creator.On([&](Engine::World& w) {
    Engine::Node* node = FirstObject(w);
    if (!node) return false;
    w.FindComponent<Editor::EditToolbar>(true)->Show(true);
    Editor::ObjectManipulation* m = Manipulation(w);
    m->selectedObjectType = Editor::SceneObjectType::Object;
    m->Select(node);
    m->OnPickupButton();
    // Detection may have ended after the calibration: walls found later must count.
    w.FindComponent<ARCalibration::ARCalibrationManager>(true)->EnablePlaneDetection();
    return m->CarriedNode() == node;
  })) << creator.Dump();
  // Reads the local z of the carried node, which these checks take as its distance ahead of the
  // camera; the expected values are therefore plain metres.
  const auto carriedZ = [&] {
    return creator.On([](Engine::World& w) { return Manipulation(w)->CarriedNode()->LocalPosition().z; });
  };
  const float carried = carriedZ();
  // Confirms that the distance holds still while no plane is in the way. The value also serves as
  // the expected distance in the 5 m case.
  Run(0.3);
  ASSERT_NEAR(carriedZ(), carried, 1e-4) << "no plane in the way yet";

  const Platform::AR::TrackableId wall =
      creator.On([](Engine::World& w) { return Platform::AR::ARSimulation::Of(w).AddWallInFront(1.5f); });
  // Copies the plane, changes its pose alone and updates it under the same id. The wall keeps its
  // other properties, and no second wall stays behind at the old place.
  const auto moveWall = [&](float metres) {
    creator.On([&](Engine::World& w) {
      auto& ar = Platform::AR::ARSimulation::Of(w);
      Platform::AR::SimulatedPlane plane = *ar.FindPlane(wall);
      plane.pose = ar.InFrontOfCamera(metres);
      return ar.UpdatePlane(wall, plane);
    });
  };
  struct Case {
    float wallAt, expected;
    const char* what;
  };
  // The wall's distance less 0.1 m, held between 0.25 m and the object's own distance. 1.5 gives
  // 1.4; 0.3 would give 0.2 and is raised to 0.25; 5.0 would give 4.9, farther than the object was
  // carried, so its own distance counts; 1.0 gives 0.9.
  const Case cases[] = {
      {1.5f, 1.4f, "0.1 m before a wall nearer than the carrying distance"},
      {0.3f, 0.25f, "never nearer the camera than 0.25 m"},
      {5.0f, carried, "back at its own distance once the wall is beyond it"},
      {1.0f, 0.9f, "before the wall again when it comes near"},
  };
  for (const Case& c : cases) {
    moveWall(c.wallAt);
    // Half a second for the changed plane to be noticed and the object to settle at its new
    // distance.
    Run(0.5);
    EXPECT_NEAR(carriedZ(), c.expected, 1e-3) << c.what << "\n" << creator.Dump();
  }

  creator.On([](Engine::World& w) {
    Manipulation(w)->OnApplyButton();
    return true;
  });
  EXPECT_FALSE(creator.On([](Engine::World& w) {
    auto* rig = w.FindComponent<ARCalibration::ARCalibrationManager>(true)->ARSetup();
    return rig->arRaycastManager->IsActiveAndEnabled();
  })) << "the plane raycasting ends with the carrying";
}

// A one-finger drag of the selection shows the detected planes' outlines;
// lifting the finger hides them.
TEST_F(EditInARApp, ADragShowsTheDetectedPlanesUntilTheFingerLifts) {
  TourPhone creator{"creator", std::make_shared<Data::Creator>()};
  phones = {&creator};
  creator.Start();
  EnterFirstStation(creator);
  Calibrate({&creator});
  ASSERT_EQ(Walk(creator, 30), GuidingLineWalk::Reached) << creator.Dump();  // the scene shows
  Run(1.0);
  ASSERT_TRUE(creator.On([&](Engine::World& w) {
    Engine::Node* node = FirstObject(w);
    if (!node) return false;
    w.FindComponent<Editor::EditToolbar>(true)->Show(true);
    Editor::ObjectManipulation* m = Manipulation(w);
    m->selectedObjectType = Editor::SceneObjectType::Object;
    m->Select(node);
    // Turns on moving along the floor for the selected object; the node must then have the drag
    // component, or the touches below would move nothing.
    m->EnableMoveXZ(true);
    return node->GetComponent<Editor::DragTranslate>() != nullptr;
  })) << creator.Dump();
  // Counts planes whose outline child exists and is active itself. A plane without such a child
  // counts as hidden, so the count is also valid before a first drag.
  const auto shownPlanes = [&] {
    return creator.On([](Engine::World& w) {
      int shown = 0;
      auto* rig = w.FindComponent<ARCalibration::ARCalibrationManager>(true)->ARSetup();
      for (Platform::AR::ARPlane* plane : rig->arPlaneManager->Trackables())
        if (Engine::Node* v = plane->GetNode().Find(Editor::ObjectManipulation::kPlaneVisualName); v && v->ActiveSelf())
          ++shown;
      return shown;
    });
  };
  const int planes = creator.On([](Engine::World& w) {
    return static_cast<int>(
        w.FindComponent<ARCalibration::ARCalibrationManager>(true)->ARSetup()->arPlaneManager->TrackableCount());
  });
  // Without a plane the comparison during the drag would be 0 against 0 and pass without showing
  // anything.
  ASSERT_GE(planes, 1) << "the floor was found";
  EXPECT_EQ(shownPlanes(), 0);
  // One finger in the middle of the camera view, clear of the panels, moved up.
  const auto put = [&](glm::vec2 at, Engine::TouchPhase phase) {
    creator.On([&](Engine::World& w) {
      auto& input = w.Service<Engine::InputState>();
      input.BeginFrame();
      if (phase != Engine::TouchPhase::Stationary) input.SetTouches({{1, at, phase}});
      else input.SetTouches({});
      w.Step(kPhoneFrame);
      return true;
    });
  };
  const glm::vec2 from = creator.On([](Engine::World& w) {
    const Engine::Screen& screen = Engine::Screen::Of(w);
    return glm::vec2(screen.Width() * 0.5f, screen.Height() * 0.55f);
  });
  put(from, Engine::TouchPhase::Began);
  // Five moves of 20 pixels bring the finger 100 pixels up, which is where it is lifted below, so
  // the last touch adds no further movement.
  for (int i = 1; i <= 5; ++i) put(from + glm::vec2(0.0f, 20.0f * i), Engine::TouchPhase::Moved);
  EXPECT_EQ(shownPlanes(), planes) << "shown while the finger drags";
  put(from + glm::vec2(0.0f, 100.0f), Engine::TouchPhase::Ended);
  put(from, Engine::TouchPhase::Stationary);  // no finger
  EXPECT_EQ(shownPlanes(), 0) << "hidden once it lifted";
}

// Edit mode finds planes to place and carry on; leaving it stops the search
// (the detector stays set up) unless the station is placed freely, which
// keeps finding planes for its scenes.
TEST_F(EditInARApp, EditModeSwitchesPlaneDetectionOnAndLeavingItOffUnlessTheStationIsPlacedFreely) {
  TourPhone creator{"creator", std::make_shared<Data::Creator>()};
  phones = {&creator};
  creator.Start();
  EnterFirstStation(creator);
  Calibrate({&creator});
  // Waits until the search that follows the calibration has run out. Otherwise the first check
  // could find detection still on from there, and edit mode would get the credit for it.
  Run(12.0);  // the search after the calibration has ended
  // Needs both the plane manager to be enabled and the calibration manager's own flag to be set,
  // so the two can't drift apart unnoticed. A missing manager counts as not detecting.
  const auto detecting = [&] {
    return creator.On([](Engine::World& w) {
      auto* ar = w.FindComponent<ARCalibration::ARCalibrationManager>(true);
      ARCalibration::ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
      return rig && rig->arPlaneManager.Get() && rig->arPlaneManager->Enabled() && ar->isPlaneDetectionEnabled;
    });
  };
  const auto editMode = [&](bool on) {
    creator.On([on](Engine::World& w) {
      w.FindComponent<Editor::EditToolbar>(true)->Show(on);
      return true;
    });
    Run(0.5);
  };
  ASSERT_FALSE(detecting()) << creator.Dump();
  editMode(true);
  EXPECT_TRUE(detecting()) << "edit mode searches for planes";
  editMode(false);
  EXPECT_FALSE(detecting()) << "leaving it ends the search";
  // Tells a stopped search from a removed detector, since detecting() would be false for both.
  EXPECT_TRUE(creator.On([](Engine::World& w) {
    auto* ar = w.FindComponent<ARCalibration::ARCalibrationManager>(true);
    return ar->ARSetup()->arPlaneManager.Get() != nullptr;
  })) << "the detector stays";
  // Changes the mode of the station already entered, in memory, so the same on and off as before
  // now has to end the other way.
  creator.On([](Engine::World& w) {
    w.FindComponent<Location::ContentManager>(true)->currentStation->calibrationMode =
        Data::CalibrationMode::FreePlacement;
    return true;
  });
  editMode(true);
  editMode(false);
  EXPECT_TRUE(detecting()) << "a free-placement station keeps searching";
}

}  // namespace
}  // namespace Mirvel::App
