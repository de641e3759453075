// One frame of a world holding an AR scene's worth of colliders: 200 solid
// boxes spread over a room, each on its own node under a scene root, and
// the camera's trigger sphere moving through them every frame. Mostly the
// trigger pass: pairing, bounds, world shapes.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include "engine/BoxCollider.h"
#include "engine/ITriggerListener.h"
#include "engine/Physics.h"
#include "engine/SphereCollider.h"
#include "engine/World.h"

namespace {

using namespace Mirvel::Engine;

class Touches : public Component, public ITriggerListener {
 public:
  int contacts = 0;
  void OnTriggerEnter(Collider&, Collider&) override { ++contacts; }
  void OnTriggerStay(Collider&, Collider&) override { ++contacts; }
  void OnTriggerExit(Collider&, Collider&) override {}
};

void BM_FrameWithSceneColliders(benchmark::State& state) {
  World world;
  const int count = static_cast<int>(state.range(0));
  const bool objectsMove = state.range(1) != 0;
  Node* sceneRoot = world.CreateNode("scene");
  std::vector<Node*> objects;
  for (int i = 0; i < count; ++i) {
    Node* object = world.CreateNode("object");
    object->SetParent(sceneRoot, false);
    object->SetLocalPosition(glm::vec3((i % 20) * 0.5f, (i / 20 % 2) * 0.5f, (i / 40) * 0.5f));
    object->SetLocalEulerAngles(glm::vec3(0, i * 7.0f, 0));
    object->AddComponent<BoxCollider>()->size = glm::vec3(0.3f);
    objects.push_back(object);
  }
  Node* camera = world.CreateNode("camera");
  auto* sphere = camera->AddComponent<SphereCollider>();
  sphere->isTrigger = true;
  sphere->radius = 0.2f;
  auto* touches = camera->AddComponent<Touches>();
  world.Step(1.0 / 120);
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    camera->SetPosition(glm::vec3((frame % 200) * 0.05f, 0.25f, 1.0f));
    if (objectsMove) sceneRoot->SetLocalPosition(glm::vec3(0, 0, (frame % 2) * 0.001f));
    world.Step(1.0 / 120);
  }
  benchmark::DoNotOptimize(touches->contacts);
  state.counters["colliders"] = static_cast<double>(Physics::Of(world).ColliderCount());
}
// Second argument: 1 when the whole scene moves every frame (a new
// calibration), 0 when only the camera does.
BENCHMARK(BM_FrameWithSceneColliders)->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMicrosecond);

}  // namespace
