// VistaPrefabBehaviour: the scene-object component of an image in an AR
// scene (a vista): a picture on a front surface, optionally drawn from behind
// too. It loads the record's image (image service, else the content-source
// chain), picks the cutout or the transparent front material, fits the
// surfaces' width to the image, fades with its scene on "_TintColor" alpha
// (in 1 s, out 0.5 s), turns half transparent while the editor holds it and
// can show the image in the fullscreen viewer.
//
// Vistas showing the same image path share a run-time texture; a type-wide
// count per path (one per vista holding a loaded image) lets the last holder
// destroy it and drop the path from the image service's caches. A failed load
// holds no count. The template sets front, back and the two materials before
// the component wakes. Owner: the vista's node. Thread rules: main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class CloneMap;
class Material;
class Node;
class Renderer;
class Sprite;
class Texture2D;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class VistaPrefabBehaviour : public AbstractSceneObjectBehaviour {
 public:
  VistaPrefabBehaviour() = default;
  VistaPrefabBehaviour(const VistaPrefabBehaviour& other);
  // Releases a held image also when the vista never woke (no OnDestroy then).
  ~VistaPrefabBehaviour() override;
  static constexpr const char* RenderBackside = "_RenderBackside";
  static constexpr const char* ColorProp = "_TintColor";
  static constexpr double kFadeInSeconds = 1.0;
  static constexpr double kFadeOutSeconds = 0.5;
  static constexpr float kTransparentAlpha = 0.75f;

  // ---- set by the template ----
  Engine::WeakPtr<Engine::Node> front;
  Engine::WeakPtr<Engine::Node> back;
  std::shared_ptr<Engine::Material> vistaTransparentMaterial;  // smooth edges
  std::shared_ptr<Engine::Material> vistaCutoutMaterial;       // hard edges

  // ---- run time ----
  Engine::WeakPtr<Engine::Renderer> frontRenderer;
  Engine::WeakPtr<Engine::Renderer> backsideRenderer;
  std::shared_ptr<Engine::Texture2D> vistaTexture;
  std::shared_ptr<Engine::Sprite> vistaSprite;

  void DownloadContent(OnComplete onComplete, OnProgress onProgress) override;
  void OnAddedToScene() override;
  void OnSceneActivated() override;
  void OnSceneDeactivated() override;

  // Sets the front material's "_RenderBackside" to 1 or 0 when it differs.
  void ShowBackside(bool show);
  // Put the image on the mesh-renderer / sprite-renderer surfaces and hold
  // it for `address`, releasing an image held before. A vista holds at most
  // one count; a new run-time image of the path it counts keeps that count.
  void SetTexture(std::shared_ptr<Engine::Texture2D> texture, const std::string& address);
  void SetSprite(std::shared_ptr<Engine::Sprite> sprite, const std::string& address);
  // Width of both surfaces = the front material's main texture's aspect ratio.
  void UpdateAspectRatio();
  // Hands the image to the fullscreen viewer when the record allows it.
  void ShowFullscreen();
  // Tint alpha 0.75 / 1 at once, when the front material has that colour.
  void SetTransparent();
  void SetOpaque();

  // The count for `path` in the current world (0 when it has no entry).
  static int TextureRefCount(const std::string& path);

  struct RefCounts;

 protected:
  void Awake() override;
  void OnDestroy() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  void TakeRenderers();
  Engine::Material* FrontMaterial();
  void SetAlpha(float alpha);
  void FadeTo(float alpha, double seconds);
  void ChooseFrontMaterial(bool cutout);
  void OnImage(std::shared_ptr<Engine::Texture2D> texture, std::shared_ptr<Engine::Sprite> sprite,
               const std::string& address);
  // Holds the image for `address` (counted when made at run time), after
  // releasing a different one held before.
  void Hold(std::shared_ptr<Engine::Texture2D> texture, std::shared_ptr<Engine::Sprite> sprite,
            const std::string& address);
  void ReleaseImage();

  Engine::TweenHandle fade_;
  std::shared_ptr<Engine::Material> chosenMaterial_;
  // Where this vista's count lives, and for which path; no table: none held.
  std::shared_ptr<RefCounts> counts_;
  std::string countedPath_;
  Engine::World* countsWorld_ = nullptr;  // outlives its nodes
  std::string holderName_;
};

}  // namespace Mirvel::ARScene
