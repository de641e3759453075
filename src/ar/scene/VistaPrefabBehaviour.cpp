/*
 * Shows a scene object's image on a front and a back surface, fades it, and counts who uses it.
 * DownloadContent prepares the material, asks the registered image source or else the content
 * sources, and passes the answer to OnImage. From there SetSprite or SetTexture fills the
 * surfaces, Hold takes ownership, and the surfaces are stretched to the image's proportions.
 * Vistas in one world share a table of counts by image path, and the image leaves the source's
 * cache when the last counted holder lets go. The alpha methods all work on the front surface's
 * material, and fade_ is the one running fade.
 */
#include "ar/scene/VistaPrefabBehaviour.h"

#include <map>
#include <utility>

#include "ar/scene/SceneObjectCollaborators.h"
#include "data/AssetDownloadResult.h"
#include "data/SceneObjectRecord.h"
#include "data/UploadDownloadManager.h"
#include "engine/CloneMap.h"
#include "engine/Log.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "engine/SpriteRenderer.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/WeakRegistration.h"

namespace Mirvel::ARScene {

// One table per world (one device), shared by every vista that holds a count
// in it so a vista released after its world's services still finds it.
struct VistaPrefabBehaviour::RefCounts {
  // Maps an image path to the number of vistas holding it. An entry is erased on reaching zero, so
  // a path that is present has at least one holder.
  std::map<std::string, int> textureRefCount;
};

namespace {

// The world owns this service, while each counting vista copies the shared pointer, which keeps
// the table alive after the service is gone.
struct RefCountService {
  std::shared_ptr<VistaPrefabBehaviour::RefCounts> table = std::make_shared<VistaPrefabBehaviour::RefCounts>();
};

// Without an image service: the content-source chain, with a sprite made
// from the delivered texture, as the service would give it.
void LoadFromContentSources(const std::string& path, IVistaImageSource::ImageDone done,
                            AbstractSceneObjectBehaviour::OnProgress onProgress) {
  // The success and error callbacks share one answer. It is emptied before it is called, so a
  // second or nested answer finds nothing to call.
  auto once = std::make_shared<IVistaImageSource::ImageDone>(std::move(done));
  auto answer = [once](std::shared_ptr<Engine::Texture2D> texture, std::shared_ptr<Engine::Sprite> sprite) {
    IVistaImageSource::ImageDone d = std::move(*once);
    *once = nullptr;
    if (d) d(std::move(texture), std::move(sprite));
  };
  Data::UploadDownloadManager::LoadAsset(
      Data::AssetKind::Texture, path,
      [answer](std::shared_ptr<Data::AssetDownloadResult> result) {
        std::shared_ptr<Engine::Texture2D> texture;
        if (result) texture = result->texture ? result->texture : (result->sprite ? result->sprite->texture : nullptr);
        if (!texture) {
          answer(nullptr, nullptr);
          return;
        }
        // The sprite must be made before the next line moves the texture away. With both
        // delivered, OnImage takes the sprite.
        std::shared_ptr<Engine::Sprite> sprite = Engine::Sprite::Create(texture);
        answer(std::move(texture), std::move(sprite));
      },
      [answer](Data::UploadDownloadHandlerStatus, const Data::UploadDownloadError&) { answer(nullptr, nullptr); },
      std::move(onProgress));
}

}  // namespace

// Copies only the surfaces and the materials. The image and its count stay behind: a copied count_
// without an increment would later release a share that was never taken. The surfaces still point
// at the source's nodes until OnCloned maps them.
VistaPrefabBehaviour::VistaPrefabBehaviour(const VistaPrefabBehaviour& other)
    : AbstractSceneObjectBehaviour(other),
      front(other.front),
      back(other.back),
      vistaTransparentMaterial(other.vistaTransparentMaterial),
      vistaCutoutMaterial(other.vistaCutoutMaterial) {}

// Covers a vista that still holds a count at this point. After OnDestroy the count is already
// gone, so nothing is released twice.
VistaPrefabBehaviour::~VistaPrefabBehaviour() {
  if (counts_) ReleaseImage();
}

void VistaPrefabBehaviour::OnCloned(const Engine::CloneMap& map) {
  front = map.Map(front);
  back = map.Map(back);
}

// Reads the table of the current world; no world or an unknown path gives 0. Images that Hold does
// not count, such as named ones, do not show up here.
int VistaPrefabBehaviour::TextureRefCount(const std::string& path) {
  Engine::World* world = Engine::World::Current();
  if (!world) return 0;
  const auto& counts = world->Service<RefCountService>().table->textureRefCount;
  auto it = counts.find(path);
  return it == counts.end() ? 0 : it->second;
}

void VistaPrefabBehaviour::Awake() { TakeRenderers(); }

// A missing node or renderer leaves the earlier reference in place, so this can be repeated
// whenever a renderer is still wanting.
void VistaPrefabBehaviour::TakeRenderers() {
  if (Engine::Node* f = front.Get())
    if (auto* r = f->GetComponent<Engine::Renderer>()) frontRenderer = r->Weak<Engine::Renderer>();
  if (Engine::Node* b = back.Get())
    if (auto* r = b->GetComponent<Engine::Renderer>()) backsideRenderer = r->Weak<Engine::Renderer>();
}

Engine::Material* VistaPrefabBehaviour::FrontMaterial() {
  Engine::Renderer* r = frontRenderer.Get();
  return r ? r->OwnMaterial() : nullptr;
}

// The choice is recorded only once it can be applied, so a call without a renderer or material
// does not block a later one.
void VistaPrefabBehaviour::ChooseFrontMaterial(bool cutout) {
  Engine::Renderer* r = frontRenderer.Get();
  const std::shared_ptr<Engine::Material>& chosen = cutout ? vistaCutoutMaterial : vistaTransparentMaterial;
  // A retry keeps the copy it made before, and with it the current alpha.
  if (!r || !chosen || chosen == chosenMaterial_) return;
  chosenMaterial_ = chosen;
  r->SetSharedMaterial(chosen);
}

// Reports Success only when an image arrived and the vista still exists. A record without an image
// path has nothing to load and completes at once with full progress.
void VistaPrefabBehaviour::DownloadContent(OnComplete onComplete, OnProgress onProgress) {
  const std::shared_ptr<Data::SceneObjectRecord> record = ObjectRecord;
  if (!record || record->imagePath.empty()) {
    if (onProgress) onProgress(1.0f);
    if (onComplete) onComplete(Results::Success);
    return;
  }
  if (!frontRenderer || !backsideRenderer) TakeRenderers();
  // The material comes before the backside flag: the flag is written to the front's own material,
  // and choosing another material afterwards would lose it.
  ChooseFrontMaterial(record->cutoutTransparency);
  ShowBackside(record->showBackside);

  const std::string address = record->imagePath;
  auto self = Weak<VistaPrefabBehaviour>();
  // Shared by all copies of the callback, so a source that answers twice reaches the vista and the
  // caller once.
  auto answered = std::make_shared<bool>(false);
  IVistaImageSource::ImageDone done = [self, answered, address, onComplete](
                                          std::shared_ptr<Engine::Texture2D> texture,
                                          std::shared_ptr<Engine::Sprite> sprite) {
    if (*answered) return;
    *answered = true;
    // Worked out before the pointers are moved into OnImage, since both would test as empty
    // afterwards.
    const bool loaded = texture || sprite;
    // A vista gone meanwhile takes nothing; its caller still hears once.
    if (VistaPrefabBehaviour* me = self.Get()) me->OnImage(std::move(texture), std::move(sprite), address);
    if (onComplete) onComplete(loaded && self ? Results::Success : Results::Failure);
  };
  if (IVistaImageSource* source = IVistaImageSource::Registered(GetWorld()))
    source->GetImageForObject(record, false, std::move(done), std::move(onProgress));
  else
    LoadFromContentSources(address, std::move(done), std::move(onProgress));
}

// A failed load also arrives here, with both pointers null. It takes the texture path, which
// clears the mesh surfaces and releases the image held before. The aspect comes last because it is
// read back from the front renderer.
void VistaPrefabBehaviour::OnImage(std::shared_ptr<Engine::Texture2D> texture, std::shared_ptr<Engine::Sprite> sprite,
                                   const std::string& address) {
  if (sprite)
    SetSprite(std::move(sprite), address);
  else
    SetTexture(std::move(texture), address);
  UpdateAspectRatio();
}

void VistaPrefabBehaviour::ShowBackside(bool show) {
  Engine::Material* material = FrontMaterial();
  if (!material) return;
  const int value = show ? 1 : 0;
  // Writes only when the property is absent or differs, so a repeated download leaves the material
  // alone.
  if (!material->HasProperty(RenderBackside) || material->GetInt(RenderBackside) != value)
    material->SetInt(RenderBackside, value);
}

// Only mesh surfaces take a bare texture; the cast skips sprite renderers and missing ones.
void VistaPrefabBehaviour::SetTexture(std::shared_ptr<Engine::Texture2D> texture, const std::string& address) {
  for (Engine::Renderer* r : {frontRenderer.Get(), backsideRenderer.Get()})
    if (auto* mesh = dynamic_cast<Engine::MeshRenderer*>(r))
      if (Engine::Material* material = mesh->OwnMaterial()) material->SetMainTexture(texture);
  Hold(std::move(texture), nullptr, address);
}

void VistaPrefabBehaviour::SetSprite(std::shared_ptr<Engine::Sprite> sprite, const std::string& address) {
  for (Engine::Renderer* r : {frontRenderer.Get(), backsideRenderer.Get()}) {
    if (auto* flat = dynamic_cast<Engine::SpriteRenderer*>(r)) {
      flat->SetSprite(sprite);
      // Unit quads like the mesh surfaces: the node's x scale carries the aspect.
      flat->size = glm::vec2(1.0f);
    } else if (auto* mesh = dynamic_cast<Engine::MeshRenderer*>(r)) {
      // The service always brings a sprite; a mesh surface shows its texture.
      if (Engine::Material* material = mesh->OwnMaterial())
        material->SetMainTexture(sprite ? sprite->Texture() : nullptr);
    }
  }
  Hold(nullptr, std::move(sprite), address);
}

// Takes over the new image and settles the count for its path. With two vistas on path A the count
// is 2; one of them loading A again leaves it at 2, while moving to B gives A 1 and B 1.
void VistaPrefabBehaviour::Hold(std::shared_ptr<Engine::Texture2D> texture, std::shared_ptr<Engine::Sprite> sprite,
                                const std::string& address) {
  // Only images made at run time are counted: named ones belong to the
  // remote asset catalog, and a failed load holds nothing to release.
  const bool runTime = sprite ? sprite->name.empty() : (texture && texture->name.empty());
  if (runTime && counts_ && countedPath_ == address) {
    // A new image of the path this vista already counts (a repeated load):
    // the count carries over, so the shared image is not dropped meanwhile.
    vistaTexture = std::move(texture);
    vistaSprite = std::move(sprite);
    return;
  }
  // The old image must go first: ReleaseImage empties the very fields that are filled next.
  if (counts_ || vistaTexture || vistaSprite) ReleaseImage();
  vistaTexture = std::move(texture);
  vistaSprite = std::move(sprite);
  if (!runTime) return;
  // World and name are kept because ReleaseImage also runs from the destructor, where it works
  // from these saved values instead of asking the node.
  countsWorld_ = &GetWorld();
  holderName_ = GetNode().Name();
  counts_ = countsWorld_->Service<RefCountService>().table;
  countedPath_ = address;
  ++counts_->textureRefCount[address];
}

// Moves the whole state into locals before doing anything else, so a second call finds nothing
// left to release. The locals also keep the image alive until the cache entry has been dealt with.
void VistaPrefabBehaviour::ReleaseImage() {
  std::shared_ptr<Engine::Texture2D> texture = std::move(vistaTexture);
  std::shared_ptr<Engine::Sprite> sprite = std::move(vistaSprite);
  vistaTexture.reset();
  vistaSprite.reset();
  std::shared_ptr<RefCounts> counts = std::move(counts_);
  counts_.reset();
  const std::string path = std::move(countedPath_);
  countedPath_.clear();
  // Named images go back to the catalog by dropping our reference.
  if (!counts) return;
  auto it = counts->textureRefCount.find(path);
  if (it == counts->textureRefCount.end()) return;
  // With two holders the first release goes from 2 to 1 and stops here. The second reaches 0,
  // erases the entry and goes on to the cache.
  if (--it->second > 0) return;
  counts->textureRefCount.erase(it);
  if (sprite) Engine::Log::Info("Destroying " + (sprite->name.empty() ? std::string("Sprite") : sprite->name) +
                                " for " + holderName_);
  // The pixels go with the last holder; the service's cache is one of them.
  if (countsWorld_)
    if (IVistaImageSource* source = IVistaImageSource::Registered(*countsWorld_)) source->RemoveImageFromCache(path);
}

// Sets the x scale to width divided by height and leaves y and z alone, so a 1024 by 512 image
// gives 2. Without a front renderer, both nodes, a material and an image, the scales stay as they
// were.
void VistaPrefabBehaviour::UpdateAspectRatio() {
  if (!frontRenderer) TakeRenderers();
  Engine::Renderer* r = frontRenderer.Get();
  Engine::Node* f = front.Get();
  Engine::Node* b = back.Get();
  if (!r || !f || !b || !r->SharedMaterial()) return;
  std::shared_ptr<Engine::Texture2D> texture = r->OwnMaterial()->MainTexture();
  // SetSprite writes no main texture for a sprite surface, so the image is taken from the renderer
  // instead.
  if (!texture)
    if (auto* flat = dynamic_cast<Engine::SpriteRenderer*>(r)) texture = flat->sprite;
  // Guards the division below; an image of zero width is turned away by the ratio check after it.
  if (!texture || texture->Height() <= 0) return;
  const float ratio = static_cast<float>(texture->Width()) / static_cast<float>(texture->Height());
  if (!(ratio > 0.0f)) return;
  for (Engine::Node* n : {f, b}) {
    glm::vec3 scale = n->LocalScale();
    scale.x = ratio;
    n->SetLocalScale(scale);
  }
}

// Reads the colour and replaces only its alpha, so the tint survives. A material without the
// colour property is left alone.
void VistaPrefabBehaviour::SetAlpha(float alpha) {
  Engine::Material* material = FrontMaterial();
  if (!material || !material->HasColor(ColorProp)) return;
  glm::vec4 colour = material->GetColor(ColorProp);
  colour.a = alpha;
  material->SetColor(ColorProp, colour);
}

void VistaPrefabBehaviour::FadeTo(float alpha, double seconds) {
  Engine::Material* material = FrontMaterial();
  if (!material) return;
  Engine::TweenManager& tweens = GetWorld().Tweens();
  // Two fades at once would both write the alpha, so the running one ends first.
  tweens.Kill(fade_);
  // Starting from the current alpha avoids a jump when a fade is interrupted: a fade-out stopped
  // at 0.4 turns into a fade-in from 0.4.
  const float from = material->HasColor(ColorProp) ? material->GetColor(ColorProp).a : alpha;
  auto self = Weak<VistaPrefabBehaviour>();
  fade_ = tweens
              .Float(from, alpha, seconds,
                     [self](float a) {
                       if (VistaPrefabBehaviour* me = self.Get()) me->SetAlpha(a);
                     })
              .SetEase(Engine::Ease::Linear)
              .SetTarget(Anchor().Flag())
              .Handle();
}

// A fade left from before would overwrite the full alpha on its next step, so it is ended first.
void VistaPrefabBehaviour::OnAddedToScene() {
  GetWorld().Tweens().Kill(fade_);
  SetAlpha(1.0f);
}

void VistaPrefabBehaviour::OnSceneActivated() { FadeTo(1.0f, kFadeInSeconds); }
void VistaPrefabBehaviour::OnSceneDeactivated() { FadeTo(0.0f, kFadeOutSeconds); }

// An immediate alpha also ends a running fade, which would overwrite it.
void VistaPrefabBehaviour::SetTransparent() {
  GetWorld().Tweens().Kill(fade_);
  SetAlpha(kTransparentAlpha);
}

void VistaPrefabBehaviour::SetOpaque() {
  GetWorld().Tweens().Kill(fade_);
  SetAlpha(1.0f);
}

// Does nothing unless the record allows fullscreen and an image is already held; it does not start
// a download. The viewer gets its own shared reference, so the vista keeps its image and its
// count.
void VistaPrefabBehaviour::ShowFullscreen() {
  const std::shared_ptr<Data::SceneObjectRecord>& record = ObjectRecord;
  if (!record || record->imagePath.empty() || !record->allowFullscreenPlayback) return;
  std::shared_ptr<Engine::Texture2D> image = vistaTexture;
  // After a sprite load vistaTexture is empty, and the picture is reached through the sprite.
  if (!image && vistaSprite) image = vistaSprite->Texture();
  if (!image) return;
  IVistaFullscreenViewer* viewer = IVistaFullscreenViewer::Registered(GetWorld());
  if (!viewer) return;
  viewer->SetMedia(std::move(image));
  viewer->Show();
}

// The fade and the image are dealt with while this component's world can still be asked for, ahead
// of the base class's own teardown.
void VistaPrefabBehaviour::OnDestroy() {
  GetWorld().Tweens().Kill(fade_);
  ReleaseImage();
  AbstractSceneObjectBehaviour::OnDestroy();
}

// ---- registrations of the collaborators ----

void IVistaImageSource::Register(Engine::World& world, Engine::WeakPtr<IVistaImageSource> source) {
  // The registration is weak, so it does not keep the source alive; whoever registers it remains
  // its owner.
  General::internal::RegisterWeak(world, std::move(source));
}
IVistaImageSource* IVistaImageSource::Registered(Engine::World& world) {
  return General::internal::RegisteredWeak<IVistaImageSource>(world);
}
// The same lookup for callers without a world at hand, using the current one.
IVistaImageSource* IVistaImageSource::Registered() {
  return General::internal::RegisteredWeakInCurrentWorld<IVistaImageSource>();
}
void IVistaFullscreenViewer::Register(Engine::World& world, Engine::WeakPtr<IVistaFullscreenViewer> viewer) {
  General::internal::RegisterWeak(world, std::move(viewer));
}
IVistaFullscreenViewer* IVistaFullscreenViewer::Registered(Engine::World& world) {
  return General::internal::RegisteredWeak<IVistaFullscreenViewer>(world);
}

}  // namespace Mirvel::ARScene
