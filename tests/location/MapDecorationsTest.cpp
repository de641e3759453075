// The map's place titles (placing, scaling, fading at a zoom threshold) and
// the administrators' marker.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "LocationFakes.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/IARSwitch.h"
#include "frame/ProjectConfiguration.h"
#include "location/MapDecorations.h"
#include "platform/map/MapView.h"

namespace Mirvel::Location {
namespace {

// A map with one city title of two text lines, placed away from the map's centre. The components
// are created on nodes of the world and held here by plain pointers, so the world has to outlive
// every use of them.
struct DecorationsRig {
  Engine::World world;
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  Platform::Map::MapView* map = nullptr;
  TitleManager* titleManager = nullptr;
  Engine::Text* title = nullptr;
  Engine::Text* subTitle = nullptr;
  const Platform::Map::Vector2d center{48.137, 11.575};

  DecorationsRig() {
    // The rig keeps a pointer to the settings it publishes, so a test can still change them after
    // the title has been built.
    settings->showCityTitle = true;
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    Engine::Node* mapNode = world.CreateNode("Map");
    map = mapNode->AddComponent<Platform::Map::MapView>();
    // The map is started by hand in the next line, with a known centre and zoom.
    map->initializeOnStart = false;
    map->Initialize(center, 12);
    Engine::Node* titleNode = world.CreateNode("CityTitle");
    title = world.CreateNode("Title", titleNode)->AddComponent<Engine::Text>();
    subTitle = world.CreateNode("SubTitle", titleNode)->AddComponent<Engine::Text>();
    titleManager = titleNode->AddComponent<TitleManager>();
    titleManager->map = map->Weak<Platform::Map::MapView>();
    titleManager->title = title->Weak<Engine::Graphic>();
    titleManager->subTitle = subTitle->Weak<Engine::Graphic>();
    titleManager->titleGeoLocation = {48.2, 11.6};
    titleManager->scaleMultiplier = 0.1f;
  }
  // Zooms and lets the fades run out.
  void ZoomTo(float zoom) {
    // The single frame lets the title notice the new zoom and start a fade; the 1.2 s then cover
    // the one-second fade with some room to spare.
    map->UpdateMap(center, zoom);
    world.StepFrames(1);
    world.RunFor(1.2);
  }
  float Alpha() const { return title->Alpha(); }
};

// With the threshold at 14, going from 12 to 15 fades out and going from 16 to 13 fades in. The
// step from 15 to 16 stays above, so the foreign 0.3 survives. Exactly 14 still counts as below:
// coming from 13 it starts nothing, and neither does 12.5 after it.
TEST(MapDecorationsTest, MainTitleFadesOnceAtEachCrossing) {
  DecorationsRig rig;
  rig.titleManager->isMainTitle = true;
  rig.titleManager->zoomToFadeThreshold = 14.0f;
  struct Step {
    float zoom;
    float alpha;  // after the fade has run
  };
  // Between steps a foreign alpha is written: only a new fade would overwrite it.
  const Step steps[] = {{12.0f, 1.0f}, {15.0f, 0.0f}, {16.0f, 0.3f}, {13.0f, 1.0f}, {14.0f, 0.3f}, {12.5f, 0.3f}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.zoom);
    rig.ZoomTo(s.zoom);
    EXPECT_NEAR(rig.Alpha(), s.alpha, 1e-4f);
    EXPECT_NEAR(rig.subTitle->Alpha(), s.alpha, 1e-4f);
    rig.title->SetAlpha(0.3f);
    rig.subTitle->SetAlpha(0.3f);
  }
}

// A further title works the other way round from the main one: it shows when zoomed in past its
// own threshold and is hidden when zoomed out. Its `animate` flag is true after the fade in and
// false after the fade out.
TEST(MapDecorationsTest, FurtherTitleFadesInAboveItsThresholdAndOutBelow) {
  DecorationsRig rig;
  rig.titleManager->isMainTitle = false;
  rig.titleManager->customNotToOverlayMultipleTitlesZoomToFadeThreshold = 15.0f;
  rig.titleManager->zoomToFadeThreshold = 3.0f;  // the main title's: not read here
  rig.title->SetAlpha(0.0f);
  rig.subTitle->SetAlpha(0.0f);
  rig.ZoomTo(12.0f);
  EXPECT_FLOAT_EQ(rig.Alpha(), 0.0f);  // keeps its scene alpha below the threshold
  rig.ZoomTo(16.0f);
  EXPECT_NEAR(rig.Alpha(), 1.0f, 1e-4f);
  EXPECT_TRUE(rig.titleManager->animate);
  rig.ZoomTo(14.0f);
  EXPECT_NEAR(rig.Alpha(), 0.0f, 1e-4f);
  EXPECT_FALSE(rig.titleManager->animate);
}

TEST(MapDecorationsTest, FadeTakesOneSecondEasedInAndOut) {
  DecorationsRig rig;
  rig.titleManager->isMainTitle = true;
  rig.titleManager->zoomToFadeThreshold = 14.0f;
  rig.map->UpdateMap(rig.center, 15.0f);
  // The direct call starts the fade at a known moment, so the steps that follow measure its time
  // exactly.
  rig.titleManager->UpdateTitle();  // starts the fade out of 1 -> 0
  rig.world.Step(0.25);
  // A quarter of the way through, the eased progress is about 0.146, so the alpha is about 0.854.
  // A linear fade would be at 0.75, well outside the tolerance.
  const float eased = 0.5f * (1.0f - std::cos(3.14159265f * 0.25f));
  EXPECT_NEAR(rig.Alpha(), 1.0f - eased, 0.02f);
  rig.world.Step(0.5);
  EXPECT_GT(rig.Alpha(), 0.0f);
  // The three steps add up to 1.05 s, just past the end of the fade.
  rig.world.Step(0.3);
  EXPECT_NEAR(rig.Alpha(), 0.0f, 1e-4f);
}

TEST(MapDecorationsTest, TitleIsPlacedAndScaledWithTheZoom) {
  DecorationsRig rig;
  rig.map->UpdateMap(rig.center, 15.0f);
  rig.world.StepFrames(1);
  const glm::vec3 scale = rig.titleManager->GetNode().LocalScale();
  EXPECT_NEAR(scale.x, 2.25f, 1e-5f);
  EXPECT_NEAR(scale.y, 2.25f, 1e-5f);
  EXPECT_NEAR(scale.z, 2.25f, 1e-5f);
  const glm::vec3 expect = rig.map->GeoToWorldPosition(rig.titleManager->titleGeoLocation, true);
  EXPECT_EQ(rig.titleManager->GetNode().LocalPosition(), expect);
}

TEST(MapDecorationsTest, WithoutCityTitleNothingIsPlacedOrFaded) {
  DecorationsRig rig;
  rig.settings->showCityTitle = false;
  rig.titleManager->isMainTitle = true;
  rig.titleManager->zoomToFadeThreshold = 14.0f;
  // Zoom 15 is above the threshold, so with the title switched on this would fade it out, scale it
  // and move it. The untouched defaults show that the setting stops all three.
  rig.ZoomTo(15.0f);
  EXPECT_FLOAT_EQ(rig.Alpha(), 1.0f);
  EXPECT_EQ(rig.titleManager->GetNode().LocalScale(), glm::vec3(1.0f));
  EXPECT_EQ(rig.titleManager->GetNode().LocalPosition(), glm::vec3(0.0f));
}

TEST(MapDecorationsTest, AdminMarkerFollowsFixesAndStaysWhileAROn) {
  DecorationsRig rig;
  auto* ar = rig.world.CreateNode("AR")->AddComponent<Testing::FakeAR>();
  General::IARSwitch::Register(rig.world, ar->Weak<General::IARSwitch>());
  Engine::Node* node = rig.world.CreateNode("AdminGpsMarker");
  auto* admin = node->AddComponent<AdminMarkersManager>();
  admin->map = rig.map->Weak<Platform::Map::MapView>();
  admin->adminMarkerLocation = {48.14, 11.58};
  rig.world.StepFrames(1);
  // The marker already has a location and a frame has passed, yet it stays at the origin until it
  // is placed for the first time.
  EXPECT_EQ(node->LocalPosition(), glm::vec3(0.0f));  // not before the first fix

  admin->PlaceAdminMarkerOnMap();
  // The scale is set within the call, while the position follows in the next frame.
  EXPECT_EQ(node->LocalScale(), glm::vec3(2.0f));
  rig.world.StepFrames(1);
  const glm::vec3 first = rig.map->GeoToWorldPosition(admin->adminMarkerLocation, false);
  EXPECT_EQ(node->LocalPosition(), first);

  ar->enabled = true;
  admin->adminMarkerLocation = {48.15, 11.59};
  rig.world.StepFrames(1);
  EXPECT_EQ(node->LocalPosition(), first);
  // The location that changed during AR is picked up in the next frame without a second call to
  // place the marker.
  ar->enabled = false;
  rig.world.StepFrames(1);
  EXPECT_EQ(node->LocalPosition(), rig.map->GeoToWorldPosition(admin->adminMarkerLocation, false));
}

}  // namespace
}  // namespace Mirvel::Location
