// A device for the content-screen tests: a world with a UI manager, a small
// tour database (stations "001" and "002", scenes "001" to "003"), a term
// source bound to a fake spreadsheet, the content screen with its three
// pages backed by in-memory organizers, and recording fakes of every
// collaborator. The popup fake keeps the questions so a test can answer them.
// The persona is Creator; guide sync is on; the view fades (0.25 s).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "data/DatabaseManager.h"
#include "data/ILoginState.h"
#include "data/IMultipeerManager.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "editor/AbstractOrganizer.h"
#include "editor/DeridiriManager.h"
#include "editor/EditorCollaborators.h"
#include "editor/IEditToolbarState.h"
#include "editor/ILoginGate.h"
#include "editor/OneShot.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Dropdown.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "support/FakeSpreadsheet.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/IPopupWindow.h"
#include "support/RealWaits.h"
#include "ui/UIManager.h"

namespace Mirvel::Editor::Testing {

using Log = std::vector<std::string>;
// EditorDevice wires a real DeridiriManager and DatabaseManager to in-memory pages and fake
// collaborators inside one world. Its constructor loads the database, builds the node tree, links
// the two and runs one frame. Tests then use Open, Close and Settle, which advance the world in
// steps of kFrame. They read the outcome from the shared log that the pages and the Recording
// fakes append to, or from the lists that the popup and the channel keep.
inline constexpr double kFrame = 1.0 / 64.0;

// The adjacent literals join into one JSON text. Scenes are declared at the top and the stations
// refer to them by sceneID: "001" and "002" belong to the first station, "003" to the second.
inline const char* kTour =
    R"({"timestamp":"2024-03-05T14-07-09Z","scenes":[{"sceneID":"001"},{"sceneID":"002"},{"sceneID":"003"}],)"
    R"("stations":[{"stationID":"001","stationIDInt":1,"scenes":[{"sceneID":"001"},{"sceneID":"002"}]},)"
    R"({"stationID":"002","stationIDInt":2,"scenes":[{"sceneID":"003"}]}]})";
// One header and one term with CRLF line ends. The Desc cell is empty, so the two commas in a row
// put "Only in the spreadsheet" under the English column.
inline const char* kSheet = "Key,Type,Desc,English [en]\r\nOther.Term,Text,,Only in the spreadsheet\r\n";

// A list whose build takes one frame and lists what `source` gives then.
class InMemoryOrganizer : public AbstractOrganizer {
 public:
  // Called anew at every build, so a change in the data shows after the next build and not before.
  // Left unset, it gives an empty list.
  std::function<std::vector<OrganizerListEntry>()> source;
  // May stay null when an organizer is used without the device; Note then drops its lines.
  Log* log = nullptr;
  std::string name;
  int builds = 0;
  std::vector<int> jumps;

  // Rebuilds when the screen is gone or closed, or when the list is uninitialized or dirty.
  // Otherwise it reports the existing list as ready within this same call, while a rebuild reports
  // a frame later.
  void Show(bool selectScrollerPage) override {
    // Without a page selection the logged line keeps its trailing blank: "Stations: show " against
    // "Stations: show select".
    Note("show " + std::string(selectScrollerPage ? "select" : ""));
    const DeridiriManager* screen = deridiriManager.Get();
    if (!screen || !screen->isOpen || !isInitialized || isDirty)
      RefreshItemList(true);
    else
      OnInitializedItemList.Raise();
  }
  // An unforced call does nothing on an inactive page. Forced or not, a call during a pending
  // build is dropped, so isLoading keeps builds from overlapping.
  void RefreshItemList(bool force) override {
    if ((!force && !GetNode().ActiveInHierarchy()) || isLoading) return;
    isLoading = true;
    auto weak = Weak<InMemoryOrganizer>();
    // The list becomes initialized and stops being dirty when the event is raised, not when the
    // build is requested. The weak handle turns this into a no-op if the page is gone by then.
    SubscribeOnce(OnInitializedItemList, [weak] {
      if (InMemoryOrganizer* self = weak.Get()) {
        self->isInitialized = true;
        self->isDirty = false;
      }
    });
    build_ = GetWorld().GetScheduler().NextFrame(
        [weak] {
          InMemoryOrganizer* self = weak.Get();
          // StopLoading clears isLoading, so a build stopped before its frame leaves the entries
          // and the count as they were and raises nothing.
          if (!self || !self->isLoading) return;
          self->entries_ = self->source ? self->source() : std::vector<OrganizerListEntry>{};
          self->built_ = true;
          ++self->builds;
          // Cleared before the event, so that a handler can ask for another build without being
          // turned away.
          self->isLoading = false;
          self->OnInitializedItemList.Raise();
        },
        Anchor().Flag());
  }
  void RefreshFilters(bool forceReload) override { Note(std::string("filter") + (forceReload ? " reload" : "")); }
  void StopLoading() override {
    isLoading = false;
    Note("stop loading");
  }
  // Takes the request flag down as well as logging, so a request that was served does not stay
  // pending.
  void ScrollToCurrentlyActive() override {
    scrollToCurrentlyActive = false;
    Note("scroll to current");
  }
  // Records the index and scrolls nothing, so any value is accepted.
  void JumpToDataIndex(int index) override { jumps.push_back(index); }
  // The position is cut to a whole number: 0.75 is logged as "scroll to 0" and 1.0 as "scroll to
  // 1".
  void SetScrollPosition(float position) override { Note("scroll to " + std::to_string(static_cast<int>(position))); }
  void RefreshActiveCellViews() override { Note("cells"); }
  void ClearSceneObjectReferences() override { Note("clear records"); }
  // Null until the first build, which lets a caller tell a list that was never built from an empty
  // one. Later it points at the member itself, whose contents the next build replaces.
  const std::vector<OrganizerListEntry>* FilteredList() const override { return built_ ? &entries_ : nullptr; }

 private:
  void Note(const std::string& line) const {
    if (log) log->push_back(name + ": " + line);
  }
  std::vector<OrganizerListEntry> entries_;
  bool built_ = false;
  Engine::ScheduleHandle build_;
};

// The arguments of one popup call, kept by value so that they outlive the call.
struct Question {
  std::string title;
  std::string message;
  std::vector<General::PromptButton> buttons;
  General::Icon icon;
};

// Show just records, so the asking code gets no reply until a test calls Answer. Several questions
// are kept in the order they were asked.
struct FakePopup : Engine::Component, General::IPopupWindow {
  std::vector<Question> asked;
  using General::IPopupWindow::Show;
  void Show(const std::string& title, const std::string& message, std::vector<General::PromptButton> buttons,
            General::Icon icon, std::shared_ptr<Engine::Texture2D>) override {
    asked.push_back({title, message, std::move(buttons), icon});
  }
  // Lists the button texts of question i in their given order; at() throws if that question was
  // not asked.
  std::vector<std::string> Labels(std::size_t i = 0) const {
    std::vector<std::string> out;
    for (const auto& b : asked.at(i).buttons) out.push_back(b.buttonText);
    return out;
  }
  // Clicks the button of the last question.
  void Answer(const std::string& label) {
    // At least one question must have been asked, since back() needs a non-empty list.
    for (auto& b : asked.back().buttons)
      if (b.buttonText == label) {
        // A button without a callback still counts as answered. Returning at once matters because
        // the callback may ask another question and so change the list being walked.
        if (b.onClickCallback) b.onClickCallback();
        return;
      }
    ADD_FAILURE() << "no button " << label;
  }
};

// One recorded send. Of the command's parameter just the string is kept, as json.
struct SentDatabase {
  Data::TourCommandType command;
  std::string json;
  float delay;
  bool dontRunOnSelf;
  std::string toPeer;
  bool reliable;
};

// Delivers nothing: sends are listed in call order, delay included, without waiting for it.
struct FakeChannel : Engine::Component, Data::IMultipeerManager {
  std::vector<SentDatabase> sent;
  void SendSyncedCommand(Data::TourCommandType command, const Data::TourCommandParam& param, float delay,
                         bool dontRunOnSelf, const std::string& toPeer, bool reliable) override {
    sent.push_back({command, param.stringParam, delay, dontRunOnSelf, toPeer, reliable});
  }
};

// Base of the fakes that write to the device's log. The pointer must be set before the first Note,
// which EditorDevice::Add takes care of.
struct Recording : Engine::Component {
  Log* log = nullptr;
  void Note(const std::string& line) const { log->push_back(line); }
};

// The login state follows from email: empty means logged out. Setting it raises no event, so a
// test that needs the login event raises it itself.
struct FakeLogin : Engine::Component, Data::ILoginState {
  std::string email;
  Engine::Event<> login;
  bool IsLoggedIn() const override { return !email.empty(); }
  std::string LoggedInEmail() const override { return email; }
  Engine::Event<>& OnUserLogin() override { return login; }
};

struct FakeGate : Recording, ILoginGate {
  // A null view is accepted and logged as "login for none".
  void LoginAndShowView(Engine::Node* view) override { Note("login for " + (view ? view->Name() : "none")); }
};

struct FakeToolbar : Engine::Component, IEditToolbarState {
  bool shown = false;
  bool IsShown() const override { return shown; }
};

// The flags are plain values: setting on does not raise changed, which is left to the test.
struct FakeAR : Recording, IEditorAR {
  bool on = false;
  bool calibrated = false;
  Engine::Event<bool> changed;
  bool IsAREnabled() const override { return on; }
  Engine::Event<bool>& OnARChanged() override { return changed; }
  bool IsCalibrated() const override { return calibrated; }
  // Calibrates whatever the argument is, so IsCalibrated() is true from here on.
  void FakeARCalibration(bool) override {
    calibrated = true;
    Note("fake calibration");
  }
};

// With root left null the fake reports no current scene; a test sets it to give the screen one.
struct FakeScenes : Recording, IEditorScenes {
  Engine::Node* root = nullptr;
  Engine::Node* CurrentSceneRoot() override { return root; }
  void HideSceneOriginBoxInScene(Engine::Node&) override { Note("hide origin box"); }
  void HideNavigationTargetObjectInScene(Engine::Node&) override { Note("hide navigation target"); }
  void ToggleHumanOcclusionForScene() override { Note("occlusion"); }
  void SetMediumRenderQuality(bool shadows) override { Note(shadows ? "quality shadows" : "quality no shadows"); }
};

struct FakeMap : Recording, IEditorMap {
  void FindAndSetClosestStation(bool) override { Note("closest station"); }
  void InitStationMarkersAndFindClosestStation(bool, bool) override { Note("markers"); }
};

struct FakePanel : Recording, IEditorPanel {
  // Both flags are ignored and the offset loses its fraction in the log.
  void Show(bool, bool, float offset) override { Note("panel show " + std::to_string(static_cast<int>(offset))); }
  void PopulateAll() override { Note("panel populate"); }
};

struct FakeUploader : Recording, IDatabaseUploader {
  // Logs "upload" when a login is required and "upload anyone" when it is not.
  void UploadDatabase(bool allowNotLoggedIn) override { Note(std::string("upload") + (allowNotLoggedIn ? " anyone" : "")); }
};

struct FakeWhere : Engine::Component, IEditorLocation {
  // Both numbers are exact in binary floating point, so tests can compare them without a
  // tolerance.
  Data::GeoLocation GetCurrentLocation() const override { return {48.5, 11.25}; }
};

// The member order counts. The world comes first and is therefore destroyed last, after the scope,
// the spreadsheet and the database that were built on it. The raw pointers are filled in by
// BuildScene and point at components on the world's nodes.
struct EditorDevice {
  Engine::World world;
  Engine::World::Scope scope{world};
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  Platform::Localization::LanguageSource* terms = nullptr;
  std::shared_ptr<Platform::Localization::FakeSpreadsheet> sheet;
  std::unique_ptr<Data::DatabaseManager> db;
  Log log;
  DeridiriManager* screen = nullptr;
  InMemoryOrganizer* stations = nullptr;
  InMemoryOrganizer* scenes = nullptr;
  InMemoryOrganizer* assets = nullptr;
  Engine::InputField* filter = nullptr;
  Engine::Dropdown* typeDropdown = nullptr;
  Engine::Node* typeFilter = nullptr;
  Engine::Text* progressText = nullptr;
  FakePopup* popup = nullptr;
  FakeChannel* channel = nullptr;
  FakeLogin* login = nullptr;
  FakeGate* gate = nullptr;
  FakeToolbar* toolbar = nullptr;
  FakeAR* ar = nullptr;
  FakeScenes* arScenes = nullptr;
  FakeMap* map = nullptr;
  FakePanel* panel = nullptr;
  FakeUploader* uploader = nullptr;
  std::vector<std::shared_ptr<Data::SceneObjectRecord>> objects;

  EditorDevice() {
    settings->useMultipeerGuideSync = true;
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    // Set through a static call and not on this world, so each device sets it again for its own
    // test.
    Data::UserManager::SetCurrentPersona(std::make_shared<Data::Creator>());
    terms = &Platform::Localization::LocalizationManager::Of(world).AddSource("Terms");
    sheet = std::make_shared<Platform::Localization::FakeSpreadsheet>(world, kSheet);
    terms->SetSpreadsheet(sheet);
    db = std::make_unique<Data::DatabaseManager>(world);
    // The database is filled before the scene is built, so the first page build already finds the
    // tour.
    db->LoadFromParsedJSON(db->ParseJSON(kTour));
    // These records live beside the database: the assets page lists them straight from objects.
    for (const char* id : {"a", "b", "c"}) {
      auto record = std::make_shared<Data::SceneObjectRecord>();
      record->objectID = id;
      objects.push_back(record);
    }
    world.Build([this] { BuildScene(); });
    // Linked after the build because the screen and the login fake do not exist earlier.
    Data::DatabaseManagerCollaborators links;
    links.deridiriManager = screen->Weak<Data::IDeridiriManager>();
    links.loginState = login->Weak<Data::ILoginState>();
    db->SetCollaborators(links);
    // Gives work that was scheduled for the first frame its turn before the test body begins.
    world.StepFrames(1, kFrame);
  }

  // The order matters: the fakes come first, then the screen, then the pages, since Page takes a
  // handle to the screen and adds to its list. The links at the end need all of them.
  void BuildScene() {
    Engine::Node* fakes = world.CreateNode("Fakes");
    popup = fakes->AddComponent<FakePopup>();
    channel = fakes->AddComponent<FakeChannel>();
    login = fakes->AddComponent<FakeLogin>();
    toolbar = fakes->AddComponent<FakeToolbar>();
    gate = Add<FakeGate>(fakes);
    ar = Add<FakeAR>(fakes);
    arScenes = Add<FakeScenes>(fakes);
    map = Add<FakeMap>(fakes);
    panel = Add<FakePanel>(fakes);
    uploader = Add<FakeUploader>(fakes);
    auto* where = fakes->AddComponent<FakeWhere>();

    Engine::Node* canvas = world.CreateNode("Canvas");
    canvas->AddComponent<Engine::Canvas>();
    world.CreateNode("UIManager", canvas)->AddComponent<UI::UIManager>();
    Engine::Node* root = world.CreateNode("ContentScreen", canvas);
    root->AddComponent<Engine::RectTransform>();
    screen = root->AddComponent<DeridiriManager>();
    screen->view = root->Weak();

    Data::DatabaseManager* raw = db.get();
    // The source reads the database through the pointer at each build, so the page lists the
    // stations held at that moment and not those from set-up.
    stations = Page(root, "Stations", DeridiriManager::DeridiriScreenType::Stations, [raw] {
      std::vector<OrganizerListEntry> out;
      for (const auto& s : raw->stations()) out.push_back({.station = s});
      return out;
    });
    scenes = Page(root, "Scenes", DeridiriManager::DeridiriScreenType::Scenes, [raw] {
      std::vector<OrganizerListEntry> out;
      for (const auto& s : raw->scenes()) out.push_back({.scene = s});
      return out;
    });
    // Captures the device itself, because the list comes from its objects member. The device must
    // therefore stay where it was constructed.
    assets = Page(root, "Assets", DeridiriManager::DeridiriScreenType::Objects, [this] {
      std::vector<OrganizerListEntry> out;
      for (const auto& o : objects) out.push_back({.sceneObject = o});
      return out;
    });

    filter = world.CreateNode("Filter", root)->AddComponent<Engine::InputField>();
    screen->filterField = filter->Weak<Engine::InputField>();
    typeFilter = world.CreateNode("TypeFilter", root);
    typeDropdown = typeFilter->AddComponent<Engine::Dropdown>();
    // The order fixes the option indexes: 0 is "All", 1 is "Video Loop" and 2 is "3D Model".
    typeDropdown->AddOptions(std::vector<std::string>{"All", "Video Loop", "3D Model"});
    assets->filterListTypeDropdown = typeDropdown->Weak<Engine::Dropdown>();
    screen->sortByTypeUI = typeFilter->Weak();
    Engine::Node* loading = world.CreateNode("Loading", root);
    progressText = world.CreateNode("Progress", loading)->AddComponent<Engine::Text>();
    screen->loadingParent = loading->Weak();

    screen->databaseManager = [raw] { return raw; };
    screen->multipeerManager = channel->Weak<Data::IMultipeerManager>();
    screen->loginState = login->Weak<Data::ILoginState>();
    screen->popup = popup->Weak<General::IPopupWindow>();
    screen->loginGate = gate->Weak<ILoginGate>();
    screen->editToolbar = toolbar->Weak<IEditToolbarState>();
    screen->arCalibration = ar->Weak<IEditorAR>();
    screen->arScenes = arScenes->Weak<IEditorScenes>();
    screen->map = map->Weak<IEditorMap>();
    screen->poiPanel = panel->Weak<IEditorPanel>();
    screen->location = where->Weak<IEditorLocation>();
    screen->databaseUploader = uploader->Weak<IDatabaseUploader>();
  }

  // F needs a log member, as the Recording fakes have. FakePopup, FakeChannel, FakeLogin,
  // FakeToolbar and FakeWhere have none and are added directly.
  template <class F>
  F* Add(Engine::Node* node) {
    F* fake = node->AddComponent<F>();
    fake->log = &log;
    return fake;
  }

  // Builds one page and registers it with the screen, which must exist already. The calls for
  // Stations, Scenes and Assets give the order of the screen's list, and the record holds weak
  // handles, so it owns neither page nor organizer.
  InMemoryOrganizer* Page(Engine::Node* root, const std::string& name, DeridiriManager::DeridiriScreenType type,
                          std::function<std::vector<OrganizerListEntry>()> source) {
    Engine::Node* page = world.CreateNode(name, root);
    page->AddComponent<Engine::CanvasGroup>();
    auto* organizer = page->AddComponent<InMemoryOrganizer>();
    organizer->source = std::move(source);
    organizer->log = &log;
    organizer->name = name;
    organizer->deridiriManager = screen->Weak<DeridiriManager>();
    DeridiriManager::DeridiriScreen record;
    record.type = type;
    record.root = page->Weak();
    record.organizer = organizer->Weak<AbstractOrganizer>();
    screen->screens.push_back(record);
    return organizer;
  }

  Engine::CanvasGroup* Group(InMemoryOrganizer* organizer) { return organizer->GetNode().GetComponent<Engine::CanvasGroup>(); }

  // Long enough for a view fade and a list build.
  void Settle() { world.RunFor(0.5, kFrame); }
  // Until every save on the workers has called back.
  void SettleSaves() { Mirvel::Testing::SettleWorkers(world, 5, kFrame); }
  // Show starts the opening and Settle sees it through: half a second is 32 steps of 1/64 s, which
  // covers the 0.25 s fade and the one-frame list build.
  void Open() {
    screen->Show(true);
    Settle();
  }
  // Closes and lets the save reach its question.
  void Close() {
    // World time runs first and the workers are waited for second, so a save started during the
    // closing fade is caught too.
    screen->Show(false);
    Settle();
    SettleSaves();
  }
  // Opened as binary, so the bytes come back without newline translation. A file that does not
  // exist gives an empty string.
  std::string SavedFile() const {
    std::ifstream in(db->persistentFilePath(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  // Compares whole lines, so a page's entry needs its prefix, as in "Stations: cells"; the fakes
  // write theirs without one.
  bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

}  // namespace Mirvel::Editor::Testing
