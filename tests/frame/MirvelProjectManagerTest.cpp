/*
 * Tests a component that keeps the project configuration: the names it takes when it wakes,
 * loading settings from a file, and passing the marker library on to the AR rig. Whether settings
 * are assigned inside World::Build or after the component was added decides if they are there at
 * wake.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/World.h"
#include "frame/ITrackedImageLibraryTarget.h"
#include "frame/MirvelProjectManager.h"

namespace Mirvel::General {
namespace {

using Engine::World;

// Takes the place of the tracking component in the rig. It keeps every library it is given, so a
// second call shows up as a second entry.
class RecordingImageTracking : public Engine::Component, public ITrackedImageLibraryTarget {
 public:
  std::vector<std::string> libraries;
  void SetReferenceLibrary(const AssetReference& markerAsset) override { libraries.push_back(markerAsset.name); }
};

// The result points to a const configuration, so a manager changes its settings by swapping the
// pointer and not by editing the object.
std::shared_ptr<const ProjectConfiguration> Project(const std::string& name, const std::string& rig,
                                                    const std::string& markers) {
  auto c = std::make_shared<ProjectConfiguration>();
  c->projectName = name;
  c->ARSetupPrefab.name = rig;
  c->ARMarkerAssetAndroid.name = markers;
  return c;
}

TEST(MirvelProjectManager, WakeTakesTheProjectNameForBothNames) {
  World world;
  MirvelProjectManager* manager = nullptr;
  world.Build([&] {
    manager = world.CreateNode("Project Manager")->AddComponent<MirvelProjectManager>();
    // Has to happen inside Build, because the names are copied when the component wakes, after
    // this block.
    manager->settings = Project("CityTour", "", "");
  });
  EXPECT_EQ(manager->previousProjectName, "CityTour");
  EXPECT_EQ(manager->lastAppliedProjectName, "CityTour");
  EXPECT_FALSE(manager->didChangeProject || manager->didChangeAssets || manager->noGUI);
}

TEST(MirvelProjectManager, WakeWithoutSettingsWarnsAndKeepsNamesEmpty) {
  World world;
  // Added outside Build, so the component wakes at once, before any settings could be assigned.
  auto* manager = world.CreateNode("Project Manager")->AddComponent<MirvelProjectManager>();
  EXPECT_TRUE(manager->previousProjectName.empty());
  EXPECT_TRUE(manager->lastAppliedProjectName.empty());
  EXPECT_TRUE(world.GetLog().Contains("MirvelProjectManager has no project configuration"));
}

TEST(MirvelProjectManager, FailedLoadKeepsTheCurrentAsset) {
  World world;
  auto* manager = world.CreateNode("Project Manager")->AddComponent<MirvelProjectManager>();
  manager->settings = Project("Before", "", "");
  const auto before = manager->settings;
  std::vector<ConfigIssue> issues;
  EXPECT_EQ(manager->LoadSettings("/nonexistent/project.json", issues), LoadResult::FileNotReadable);
  // Compares pointers: after a failed load the manager must still hold the same object, not an
  // equal copy or null.
  EXPECT_EQ(manager->settings, before);
  EXPECT_EQ(issues.size(), 1u);

  EXPECT_EQ(manager->LoadSettings(std::string(MIRVEL_RESOURCES_DIR) + "/projects/CityTour.json", issues),
            LoadResult::Success);
  EXPECT_EQ(manager->settings->projectName, "CityTour");
}

TEST(MirvelProjectManager, SetARMarkerInstallsTheMarkerLibraryInTheRig) {
  struct Case {
    const char* name;
    const char* rigTemplate;  // ARSetupPrefab
    const char* markers;      // ARMarkerAssetAndroid
    // False passes null, and the manager then has to find the rig by the name of the template in
    // its settings.
    bool passRig;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"rig given", "AR Setup", "City Markers", true, {"City Markers"}},
      {"rig found by its template's name", "AR Setup", "City Markers", false, {"City Markers"}},
      {"no rig of that name", "Other Rig", "City Markers", false, {}},
      {"no marker asset", "AR Setup", "", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    Engine::Node* rig = world.CreateNode("AR Setup");
    // The tracking component sits on a child of the rig, so the manager has to search below the
    // node it is given or finds.
    auto* tracking = world.CreateNode("Trackables", rig)->AddComponent<RecordingImageTracking>();
    auto* manager = world.CreateNode("Project Manager")->AddComponent<MirvelProjectManager>();
    // Assigned after the component woke, so SetARMarker has to read the settings when it is
    // called.
    manager->settings = Project("CityTour", c.rigTemplate, c.markers);
    manager->SetARMarker(c.passRig ? rig : nullptr);
    EXPECT_EQ(tracking->libraries, c.expected);
  }
}

}  // namespace
}  // namespace Mirvel::General
