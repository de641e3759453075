#include "app/SceneObjectScreens.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include "app/SceneObjectWatcher.h"
#include "app/Transcript.h"
#include "ar/scene/ARPOIManager.h"
#include "ar/scene/ARPOISceneObjectBehaviour.h"
#include "ar/scene/ARPOISelection.h"
#include "ar/scene/POIPresentation.h"
#include "ar/scene/SceneContentBehaviours.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/POICanvasDistanceSwitcher.h"
#include "ar/scene/Portal.h"
#include "ar/scene/WorldUIUpdater.h"
#include "ar/scene/VideoPrefabBehaviour.h"
#include "content/VideoObjectServices.h"
#include "data/SceneObjectRecord.h"
#include "engine/AudioSource.h"
#include "engine/BoxCollider.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/Primitive.h"
#include "engine/RectTransform.h"
#include "engine/Renderer.h"
#include "engine/Text.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"

namespace Mirvel::App {

namespace {

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

// Watches every scene video's player and writes what a visitor would notice.
class SceneVideoTranscript : public SceneObjectWatcher {
 protected:
  void Update() override {
    auto& transcript = Transcript::Of(GetWorld());
    std::map<std::uint64_t, Seen> now;
    for (ARScene::VideoPrefabBehaviour* video : SceneObjects<ARScene::VideoPrefabBehaviour>(true)) {
      Engine::VideoPlayer* p = video->GetVideoPlayer();
      if (!p || !video->ObjectRecord) continue;
      const std::uint64_t id = video->GetNode().Id();
      Seen seen{p->IsPlaying(), p->Time()};
      const auto before = seen_.find(id);
      const std::string name = "scene video: " + video->ObjectRecord->objectID;
      if (before != seen_.end()) {
        const Seen& was = before->second;
        if (seen.playing && !was.playing)
          transcript.Write(name + " playing at " + Seconds(seen.time));
        else if (!seen.playing && was.playing)
          transcript.Write(name + " paused at " + Seconds(seen.time));
        else if (seen.playing && p->isLooping && seen.time + 0.5 < was.time)
          transcript.Write(name + " looped");
      } else if (seen.playing) {
        transcript.Write(name + " playing at " + Seconds(seen.time));
      }
      now.emplace(id, seen);
    }
    seen_ = std::move(now);
  }

 private:
  struct Seen {
    bool playing = false;
    double time = 0;
  };
  std::map<std::uint64_t, Seen> seen_;
};

// Writes each portal's side as the room is shown for it.
class PortalTranscript : public SceneObjectWatcher {
 protected:
  void Update() override {
    std::map<Engine::NodeId, bool> now;
    for (ARScene::Portal* portal : SceneObjects<ARScene::Portal>(false)) {
      if (!portal->ObjectRecord) continue;
      const bool inside = portal->IsShowingInside();
      const auto before = seen_.find(portal->GetNode().Id());
      if (before == seen_.end() || before->second != inside)
        Transcript::Of(GetWorld()).Write("portal: " + portal->ObjectRecord->objectID + (inside ? " inside" : " outside"));
      now.emplace(portal->GetNode().Id(), inside);
    }
    seen_ = std::move(now);
  }

 private:
  std::map<Engine::NodeId, bool> seen_;
};

// Writes when a point of interest comes into view (or counts as in view,
// being alone) and when it leaves it.
class PointOfInterestTranscript : public SceneObjectWatcher {
 protected:
  void Update() override {
    std::map<Engine::NodeId, bool> now;
    for (ARScene::SelectionManager* selection : SceneObjects<ARScene::SelectionManager>(false)) {
      Engine::Node* poi = selection->GetNode().Parent();
      if (!poi) continue;
      const bool inView = selection->IsInPOI() || selection->isIsolated;
      const auto before = seen_.find(poi->Id());
      if ((before == seen_.end() && inView) || (before != seen_.end() && before->second != inView))
        Transcript::Of(GetWorld()).Write("poi: " + poi->Name() + (inView ? " in view" : " out of view"));
      now.emplace(poi->Id(), inView);
    }
    seen_ = std::move(now);
  }

 private:
  std::map<Engine::NodeId, bool> seen_;
};

// A doorway standing upright, 1.2 m wide and 2.2 m high, facing the visitor
// (+z of the object); the room lies behind it. The portal node's up axis is
// the plane's normal, so it is turned to point out of the room.
void BuildPortal(Engine::World& world, Engine::Node& root) {
  Engine::Node* surface = Engine::CreatePrimitive(world, Engine::PrimitiveType::Cube, &root);
  surface->SetName("PortalSurface");
  surface->SetLocalPosition(glm::vec3(0.0f, 1.1f, 0.0f));
  surface->SetLocalRotation(glm::angleAxis(glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f)));
  surface->SetLocalScale(glm::vec3(1.2f, 0.02f, 2.2f));
  if (auto* r = surface->GetComponent<Engine::Renderer>()) r->SetSharedMaterial(std::make_shared<Engine::Material>("PortalSurface"));
  auto* doorway = surface->GetComponent<Engine::BoxCollider>();
  if (!doorway) doorway = surface->AddComponent<Engine::BoxCollider>();
  doorway->size = glm::vec3(1.0f, 25.0f, 1.0f);  // 0.5 m either side of the plane
  doorway->isTrigger = true;

  Engine::Node* room = world.CreateNode("Room", &root);
  room->SetLocalPosition(glm::vec3(0.0f, 0.0f, -2.0f));
  Engine::Node* walls = Engine::CreatePrimitive(world, Engine::PrimitiveType::Cube, room);
  walls->SetName("Walls");
  walls->SetLocalPosition(glm::vec3(0.0f, 1.25f, 0.0f));
  walls->SetLocalScale(glm::vec3(3.0f, 2.5f, 3.0f));
  if (auto* c = walls->GetComponent<Engine::Collider>()) world.DestroyImmediate(c);
  if (auto* r = walls->GetComponent<Engine::Renderer>()) r->SetSharedMaterial(std::make_shared<Engine::Material>("Room"));
  room->AddComponent<Engine::AudioSource>()->playOnAwake = false;

  auto* portal = root.AddComponent<ARScene::Portal>();
  portal->portal = surface->Weak();
  portal->environmentRoot = room->Weak();
  portal->portalCollider = doorway->Weak<Engine::Collider>();
  portal->titleTextMaterial = std::make_shared<Engine::Material>("PortalTitle");
}

// A point of interest: its selection, the selection manager below it with
// the content node it shows on a tap, its title, and its hovering and facing.
// The point's panel: in the world while the visitor is near, pinned on the
// screen beside it farther away.
void AddDistanceSwitchedPanel(Engine::World& world, Engine::Node& root, ARScene::ARPOISceneObjectBehaviour& poi) {
  Engine::Node* panel = world.CreateNode("Panel", &root);
  panel->SetLocalPosition(glm::vec3(0.0f, 0.5f, 0.0f));
  panel->AddComponent<Engine::RectTransform>();
  panel->AddComponent<Engine::Canvas>()->renderMode = Engine::CanvasRenderMode::WorldSpace;
  panel->AddComponent<Engine::CanvasGroup>();
  Engine::Node* container = world.CreateNode("PanelContent", panel);
  container->AddComponent<Engine::RectTransform>();
  auto* switcher = root.AddComponent<ARScene::POICanvasDistanceSwitcher>();
  switcher->poi = poi.Weak<ARScene::ARPOISceneObjectBehaviour>();
}

void BuildPointOfInterest(Engine::World& world, Engine::Node& root) {
  auto* selection = root.AddComponent<ARScene::ARPOISelection>();
  (void)selection;
  Engine::Node* title = world.CreateNode("Title", &root);
  auto* text = title->AddComponent<Engine::Text>();
  auto* poi = root.AddComponent<ARScene::ARPOISceneObjectBehaviour>();
  poi->poiTitle = text->Weak<Engine::Text>();
  Engine::Node* content = world.CreateNode("PoiContent", &root);
  content->AddComponent<Engine::Text>()->GetNode().SetName("Content");
  content->SetActive(false);
  Engine::Node* below = world.CreateNode("Selection", &root);
  auto* manager = below->AddComponent<ARScene::SelectionManager>();
  manager->_poiObject = content->Weak();
  // Content wires its hovering to the selection manager's events; a template's
  // subscriptions are not copied to its instances.
  root.AddComponent<ARScene::ARPOIHoveringBehaviour>();
  root.AddComponent<ARScene::LookAtUser>();
  AddDistanceSwitchedPanel(world, root, *poi);
}

// The orientation arrow of home-mode scenes: seen only by editors.
void BuildOrientationArrow(Engine::World& world, Engine::Node& root) {
  Engine::Node* arrow = Engine::CreatePrimitive(world, Engine::PrimitiveType::Cube, &root);
  arrow->SetName("Arrow");
  arrow->SetLocalScale(glm::vec3(0.6f, 0.05f, 0.15f));
  root.AddComponent<ARScene::RotateSceneToUser>();
}

}  // namespace

void BuildSceneObjectServices(Engine::World& world, Engine::Node& managers, ARScene::ARSceneManager& scenes,
                              Content::FullscreenMediaController* viewer) {
  Engine::Node* node = world.CreateNode("SceneObjectServices", &managers);
  node->AddComponent<Content::VideoObjectServices>()->Connect(viewer);
  node->AddComponent<SceneVideoTranscript>()->scenes = scenes.Weak<ARScene::ARSceneManager>();
  node->AddComponent<PortalTranscript>()->scenes = scenes.Weak<ARScene::ARSceneManager>();
  node->AddComponent<PointOfInterestTranscript>()->scenes = scenes.Weak<ARScene::ARSceneManager>();
  // Gaze selection of the points of interest of whichever scene is shown.
  node->AddComponent<ARScene::ARPOIManager>();
  // The display-options import for point-of-interest templates; authoring
  // wiring gives it its table and templates.
  node->AddComponent<ARScene::WorldUIUpdater>();
  scenes.builtInPrefabs[kBuiltInPortal] = {"Portal", BuildPortal};
  scenes.builtInPrefabs[kBuiltInPointOfInterest] = {"PointOfInterest", BuildPointOfInterest};
  scenes.builtInPrefabs[kBuiltInOrientationArrow] = {"OrientationArrow", BuildOrientationArrow};
}

}  // namespace Mirvel::App
