// Portals: a doorway in an AR scene through which the visitor sees a hidden
// room and can walk into it. Sides are decided everywhere the same way: a
// world position taken into the portal node's local space is inside (the
// room's side) when its y is below 0, outside when above.
//
//  - Portal: the scene-object component that owns the room. Each frame it
//    watches the AR camera's side; a change of side within the doorway's
//    bounds (x and z) counts as a crossing and schedules a re-evaluation at
//    the end of the frame, which sets the room from the camera's side then:
//    room renderers behind the plane on ("_PortalWorldRef" 1 outside, 0
//    inside; those in front of the plane always off), the portal surface's
//    "_ZWrite" 0 / 1 and render queue 1000 / 4000, the room's audio off /
//    playing, the title material's stencil comparison 6 / 8. It starts
//    outside when enabled and returns there when edit mode begins.
//  - PortalObjectMaterialSwapper: gives a room object's renderers stencil
//    copies of their materials and hands them to the scene's Portal.
//  - PortalManager: switches the stencil comparison of an inside model's
//    materials by the camera's side (8 inside, 3 outside).
//  - PortalController: a layer-based portal that moves listed objects
//    between an outside and an inside layer on each crossing while the
//    camera is inside its trigger volume.
//
// Owner: their nodes in content templates. Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "engine/Event.h"
#include "engine/ITriggerListener.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class AudioSource;
class CloneMap;
class Collider;
class Material;
class MeshRenderer;
class Node;
class Renderer;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class Portal : public AbstractSceneObjectBehaviour {
 public:
  static constexpr const char* PortalWorldRef = "_PortalWorldRef";
  static constexpr const char* PortalRef = "_ZWrite";
  static constexpr int kOutsideQueue = 1000;
  static constexpr int kInsideQueue = 4000;
  static constexpr int kStencilNotEqual = 6;
  static constexpr int kStencilAlways = 8;

  Portal() = default;
  Portal(const Portal& other);

  // ---- set by the template ----
  Engine::WeakPtr<Engine::Node> portal;
  Engine::WeakPtr<Engine::Node> environmentRoot;
  Engine::WeakPtr<Engine::Collider> portalCollider;
  // The title text's material (the engine's texts carry none of their own).
  std::shared_ptr<Engine::Material> titleTextMaterial;
  std::string titleTextMaterialdRef = "_StencilComp";

  // ---- run time ----
  std::vector<Engine::WeakPtr<Engine::Renderer>> roomRenderers;

  void DownloadContent(OnComplete onComplete, OnProgress onProgress) override;
  void OnAddedToScene() override { RotateToCameraForward(); }
  void OnSceneActivated() override {}
  void OnSceneDeactivated() override {}

  // Turns the portal upright with its forward axis back along the camera's view.
  void RotateToCameraForward();
  void AddToRoomRenderers(const std::vector<Engine::Renderer*>& renderers);
  // Force a re-evaluation (which follows the camera's side).
  void SetPortalInside();
  void SetPortalOutside();
  void OnPortalExit();

  // The side the room was last set for.
  bool IsShowingInside() const { return showingInside_; }
  bool IsInsidePortal() const { return _isInsidePortal; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  bool SideOf(const glm::vec3& world) const;  // true: inside
  void ResetToOutside();
  void Apply(bool inside);

  std::vector<Engine::WeakPtr<Engine::AudioSource>> _audioSources;
  Engine::WeakPtr<Engine::Renderer> _portalRenderer;
  bool _lastCameraPortalState = false;
  bool _isInsidePortal = false;
  bool _behaviourOverridden = false;
  bool showingInside_ = false;
  Engine::Event<> _onPortalExit;
  Engine::EventToken exitToken_;
  Engine::EventToken toolbarToken_;
  Engine::ScheduleHandle reevaluation_;
};

class PortalObjectMaterialSwapper : public AbstractSceneObjectBehaviour {
 public:
  static constexpr const char* PortalStencilShaderName = "Mirvel/SimpleStencil";
  static constexpr const char* PortalStencilShaderNameTransparent = "Mirvel/SimpleStencilAlpha";
  static constexpr const char* PortalStencilShaderNameParticle = "Mirvel/SimpleStencilParticle";

  void DownloadContent(OnComplete onComplete, OnProgress onProgress) override;
  void OnAddedToScene() override {}
  void OnSceneActivated() override { DoMaterialSwap(); }
  void OnSceneDeactivated() override {}
  void DoMaterialSwap();
  bool DidFindPortal() const { return _didFindPortal; }

 protected:
  void Awake() override;

 private:
  std::vector<Engine::WeakPtr<Engine::Renderer>> _renderers;
  bool _didFindPortal = false;
};

class PortalManager : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Node> insideModel;
  std::vector<std::shared_ptr<Engine::Material>> roomMaterials;

 protected:
  void Start() override;
  void Update() override;
};

class PortalController : public Engine::Component, public Engine::ITriggerListener {
 public:
  float cameraForwardActivationPointOffset = 0.01f;
  float secondsToReactivePortal = 0.1f;
  bool getInsidePortalObjectsChilds = false;
  std::vector<Engine::WeakPtr<Engine::Node>> insidePortalObjects;
  std::vector<Engine::WeakPtr<Engine::Node>> insidePortalObjectsChilds;
  std::uint32_t layerWhenInside = 0;  // masks of one layer each
  std::uint32_t layerWhenOutside = 0;
  bool inOtherWorld = false;

  // The layer of a one-layer mask; -1 for an empty mask, which names no layer.
  static int LayermaskToLayer(std::uint32_t mask);

  void OnTriggerEnter(Engine::Collider& own, Engine::Collider& other) override;
  void OnTriggerExit(Engine::Collider& own, Engine::Collider& other) override;

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  bool GetIsInFront();
  void CheckTraspassed();
  void SetLayers(std::uint32_t mask);
  void SetSurfaceShown(bool shown);
  Engine::Routine ReactivatePortal();

  Engine::WeakPtr<Engine::MeshRenderer> meshRenderer;
  glm::vec3 camPostionInPortalSpace{0.0f};
  bool wasInFront = false, isInFront = false, hasCollided = false, frontTraspassed = false, cameraBacking = false;
  Engine::ScheduleHandle reactivation_;
};

// Declared beside the layer-based portal by its client assembly: no fields
// and no behaviour, but content names it.
class TagsAndLayers : public Engine::Component {};

}  // namespace Mirvel::ARScene
