// The image scene object: materials and backside from the record, the width
// fitted to the image, fades, the editor's transparency, the fullscreen hand
// over and the per-path count that lets the last vista release a shared image.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ar/scene/SceneObjectCollaborators.h"
#include "ar/scene/VistaPrefabBehaviour.h"
#include "data/AssetDownloadResult.h"
#include "data/IUploadDownloadHandler.h"
#include "data/SceneObjectRecord.h"
#include "data/UploadDownloadManager.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/SpriteRenderer.h"
#include "engine/Texture2D.h"
#include "engine/World.h"

namespace Mirvel::ARScene {
namespace {

using Results = AbstractSceneObjectBehaviour::Results;

// The image service: per path a size to deliver (one shared texture and
// sprite per path, as its cache would), a failure, or a held answer.
struct FakeImages : Engine::Component, IVistaImageSource {
  // Tests edit this map between loads: erasing a path makes its next request fail, and putting it
  // back lets a later request or a retry succeed.
  std::map<std::string, glm::ivec2> sizes;  // other paths fail
  // Kept apart from sizes, so that erasing a size fails later requests while the texture already
  // handed out stays shared; RemoveImageFromCache is what drops an entry.
  std::map<std::string, std::shared_ptr<Engine::Texture2D>> cache;
  std::vector<std::string> removed;
  // Callbacks parked while hold is set. The test calls them itself, which may be after the vista
  // that asked is gone.
  std::vector<ImageDone> held;
  bool hold = false;

  // Unless hold is set, done runs before this returns, and the fixture's Load depends on that.
  // onProgress may be empty; it is told 1.0 before the outcome is decided, so also for a path that
  // then fails.
  void GetImageForObject(const std::shared_ptr<Data::SceneObjectRecord>& record, bool thumbnail, ImageDone done,
                         std::function<void(float)> onProgress) override {
    EXPECT_FALSE(thumbnail);
    if (onProgress) onProgress(1.0f);
    if (hold) {
      held.push_back(std::move(done));
      return;
    }
    auto it = sizes.find(record->imagePath);
    if (it == sizes.end()) {
      done(nullptr, nullptr);
      return;
    }
    // The reference points into the map: operator[] inserts an empty pointer for a new path and
    // the next line fills that entry. A second request for the path finds it filled and hands out
    // the same texture.
    auto& texture = cache[record->imagePath];
    if (!texture) texture = std::make_shared<Engine::Texture2D>(it->second.x, it->second.y);
    done(texture, Engine::Sprite::Create(texture));
  }
  void RemoveImageFromCache(const std::string& path) override {
    // Repeated calls are recorded too, so comparing with a one-element list also catches a double
    // release.
    removed.push_back(path);
    cache.erase(path);
  }
};

struct FakeViewer : Engine::Component, IVistaFullscreenViewer {
  std::vector<std::shared_ptr<Engine::Texture2D>> media;
  int shown = 0;
  void SetMedia(std::shared_ptr<Engine::Texture2D> texture) override { media.push_back(std::move(texture)); }
  void Show() override { ++shown; }
};

// Backside starts at 1 and alpha at 0, so a test can tell a changed material from an untouched
// one: a record without backside turns the vista's own copy to 0 while the template keeps its 1.
std::shared_ptr<Engine::Material> Surface(const std::string& name) {
  auto m = std::make_shared<Engine::Material>(name);
  m->SetColor(VistaPrefabBehaviour::ColorProp, glm::vec4(1.0f, 1.0f, 1.0f, 0.0f));
  m->SetInt(VistaPrefabBehaviour::RenderBackside, 1);
  return m;
}

class VistaTest : public ::testing::Test {
 protected:
  Engine::World world;
  // Takes world by reference, so it must stay declared after it: members are built in declaration
  // order and destroyed in reverse.
  Engine::World::Scope scope{world};
  FakeImages* images = nullptr;
  FakeViewer* viewer = nullptr;
  Engine::Node* root = nullptr;
  std::shared_ptr<Engine::Material> transparent = Surface("Transparent");
  std::shared_ptr<Engine::Material> cutout = Surface("Cutout");

  void SetUp() override {
    Engine::Node* services = world.CreateNode("Services");
    images = services->AddComponent<FakeImages>();
    viewer = services->AddComponent<FakeViewer>();
    // Both services are registered before a vista exists, and through weak handles, so the
    // registration does not own the components.
    IVistaImageSource::Register(world, images->Weak<IVistaImageSource>());
    IVistaFullscreenViewer::Register(world, viewer->Weak<IVistaFullscreenViewer>());
    // 3000 / 2000 gives the aspect 1.5 that the scale checks expect.
    images->sizes["a.png"] = {3000, 2000};
    root = world.CreateNode("10");
    world.StepFrames(1);
  }

  static std::shared_ptr<Data::SceneObjectRecord> Record(const std::string& path) {
    auto r = std::make_shared<Data::SceneObjectRecord>();
    r->objectID = "img-" + path;
    r->imagePath = path;
    return r;
  }

  // As a template would make it: references set before the vista wakes.
  template <class SurfaceRenderer = Engine::MeshRenderer>
  VistaPrefabBehaviour* MakeVista(Engine::Node* parent = nullptr) {
    // A null parent means the root node. Under an inactive parent the vista has still not woken
    // when this returns, which the never-woken test relies on.
    VistaPrefabBehaviour* vista = nullptr;
    world.Build([&] {
      Engine::Node* node = world.CreateNode("vista", parent ? parent : root);
      Engine::Node* front = world.CreateNode("Front", node);
      Engine::Node* back = world.CreateNode("Back", node);
      // The front gets no material here, so a null SharedMaterial later proves that the vista did
      // not set one up.
      front->AddComponent<SurfaceRenderer>();
      back->AddComponent<SurfaceRenderer>()->SetSharedMaterial(Surface("Back"));
      // Three different values, so a test sees that fitting replaces x and leaves y and z alone.
      front->SetLocalScale({1.0f, 2.0f, 3.0f});
      vista = node->AddComponent<VistaPrefabBehaviour>();
      vista->front = front->Weak();
      vista->back = back->Weak();
      vista->vistaTransparentMaterial = transparent;
      vista->vistaCutoutMaterial = cutout;
    });
    world.StepFrames(1);
    return vista;
  }

  // Initializes the vista and returns its single answer. It needs a service that answers before
  // Initialize returns, so the test with held answers calls Initialize itself. With no answer it
  // returns Failure instead of reading an empty list, and the size check above that reports the
  // real reason.
  Results Load(VistaPrefabBehaviour* vista, std::shared_ptr<Data::SceneObjectRecord> record) {
    std::vector<Results> answers;
    vista->Initialize(std::move(record), [&](Results r) { answers.push_back(r); }, {});
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? Results::Failure : answers.front();
  }

  // Goes to the renderer's own material, not the shared template, so tests can also write through
  // it without changing transparent or cutout.
  static Engine::Material* Front(VistaPrefabBehaviour* v) { return v->frontRenderer.Get()->OwnMaterial(); }
  static float Alpha(VistaPrefabBehaviour* v) { return Front(v)->GetColor(VistaPrefabBehaviour::ColorProp).a; }
};

struct MaterialCase {
  bool cutoutTransparency;
  bool showBackside;
};

class VistaMaterialTest : public VistaTest, public ::testing::WithParamInterface<MaterialCase> {};

TEST_P(VistaMaterialTest, RecordChoosesFrontMaterialAndBackside) {
  auto record = Record("a.png");
  // The flags have to be on the record before Load, because Initialize is where the vista receives
  // them.
  record->cutoutTransparency = GetParam().cutoutTransparency;
  record->showBackside = GetParam().showBackside;
  VistaPrefabBehaviour* vista = MakeVista();
  ASSERT_EQ(Load(vista, record), Results::Success);
  Engine::Renderer* front = vista->frontRenderer.Get();
  EXPECT_EQ(front->OwnMaterial()->Name(), GetParam().cutoutTransparency ? "Cutout" : "Transparent");
  EXPECT_EQ(front->OwnMaterial()->GetInt(VistaPrefabBehaviour::RenderBackside), GetParam().showBackside ? 1 : 0);
  // This matters in the two cases without backside: the front's own copy is then 0, and a template
  // that also read 0 would show that the vista had written to the shared material.
  EXPECT_EQ(transparent->GetInt(VistaPrefabBehaviour::RenderBackside), 1) << "the template's material is untouched";
  EXPECT_EQ(cutout->GetInt(VistaPrefabBehaviour::RenderBackside), 1);
}

// All four combinations of the two flags, so neither choice can hide behind the other.
INSTANTIATE_TEST_SUITE_P(Records, VistaMaterialTest,
                         ::testing::Values(MaterialCase{false, true}, MaterialCase{true, true},
                                           MaterialCase{false, false}, MaterialCase{true, false}));

TEST_F(VistaTest, MeshSurfacesShowTheImageFittedToItsAspect) {
  VistaPrefabBehaviour* vista = MakeVista();
  ASSERT_EQ(Load(vista, Record("a.png")), Results::Success);
  const auto& texture = images->cache["a.png"];
  EXPECT_EQ(Front(vista)->MainTexture(), texture);
  EXPECT_EQ(vista->backsideRenderer.Get()->OwnMaterial()->MainTexture(), texture);
  // x becomes the aspect itself, 3000 / 2000 = 1.5, and is not multiplied by the height 2.0; y and
  // z keep the values from MakeVista.
  EXPECT_EQ(vista->front.Get()->LocalScale(), glm::vec3(1.5f, 2.0f, 3.0f));
  EXPECT_EQ(vista->back.Get()->LocalScale().x, 1.5f);
  ASSERT_NE(vista->vistaSprite, nullptr);
  EXPECT_EQ(vista->vistaSprite->Texture(), texture);
}

TEST_F(VistaTest, SpriteSurfacesShowTheSpriteAsUnitQuads) {
  VistaPrefabBehaviour* vista = MakeVista<Engine::SpriteRenderer>();
  ASSERT_EQ(Load(vista, Record("a.png")), Results::Success);
  // The handle holds the renderer base type, so the sprite members are reachable only through a
  // cast, which also proves that the vista picked up the sprite renderer.
  auto* front = dynamic_cast<Engine::SpriteRenderer*>(vista->frontRenderer.Get());
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(front->GetSprite(), vista->vistaSprite);
  // With the sprite drawn as 1 by 1, its proportions come from the node's scale of 1.5 alone; a
  // sprite sized to its own aspect would be stretched twice.
  EXPECT_EQ(front->size, glm::vec2(1.0f));
  EXPECT_EQ(vista->front.Get()->LocalScale().x, 1.5f);
}

TEST_F(VistaTest, EmptyPathSucceedsAtOnceAndFailedLoadFails) {
  VistaPrefabBehaviour* empty = MakeVista();
  EXPECT_EQ(Load(empty, Record("")), Results::Success);
  EXPECT_EQ(empty->vistaSprite, nullptr);
  EXPECT_EQ(empty->frontRenderer.Get()->SharedMaterial(), nullptr) << "nothing was set up";

  VistaPrefabBehaviour* failed = MakeVista();
  EXPECT_EQ(Load(failed, Record("missing.png")), Results::Failure);
  EXPECT_EQ(failed->vistaTexture, nullptr);
  // Unlike with the empty path, the front has a material of its own after a failed load; only its
  // texture is missing.
  EXPECT_EQ(Front(failed)->MainTexture(), nullptr);
  EXPECT_EQ(failed->front.Get()->LocalScale().x, 1.0f) << "the aspect stays";
  EXPECT_EQ(VistaPrefabBehaviour::TextureRefCount("missing.png"), 0) << "a failed load holds no count";
  EXPECT_TRUE(failed->IsRetrying());
}

// The last vista that really holds the image releases it, also when a
// failed load of the same path came in between.
TEST_F(VistaTest, LastHolderReleasesTheSharedImageDespiteAFailedLoadInBetween) {
  VistaPrefabBehaviour* first = MakeVista();
  VistaPrefabBehaviour* failing = MakeVista();
  VistaPrefabBehaviour* second = MakeVista();
  ASSERT_EQ(Load(first, Record("a.png")), Results::Success);
  // The size goes but the cached texture stays, so the load below fails while the third vista
  // later gets the very texture that the first one shows.
  images->sizes.erase("a.png");
  ASSERT_EQ(Load(failing, Record("a.png")), Results::Failure);
  images->sizes["a.png"] = {3000, 2000};
  ASSERT_EQ(Load(second, Record("a.png")), Results::Success);
  // Count so far: 1 after the first load, still 1 after the failed one, 2 after the third.
  EXPECT_EQ(VistaPrefabBehaviour::TextureRefCount("a.png"), 2);
  EXPECT_EQ(first->vistaSprite->Texture(), second->vistaSprite->Texture()) << "one shared texture";

  world.DestroyImmediate(&first->GetNode());
  EXPECT_EQ(VistaPrefabBehaviour::TextureRefCount("a.png"), 1);
  EXPECT_TRUE(images->removed.empty());
  // The critical step: if the failed vista gave back a count it never took, the count would drop
  // from 1 to 0 and the image would be removed while the second vista still shows it.
  world.DestroyImmediate(&failing->GetNode());
  EXPECT_EQ(VistaPrefabBehaviour::TextureRefCount("a.png"), 1);
  EXPECT_TRUE(images->removed.empty());
  world.DestroyImmediate(&second->GetNode());
  EXPECT_EQ(VistaPrefabBehaviour::TextureRefCount("a.png"), 0);
  EXPECT_EQ(images->removed, std::vector<std::string>{"a.png"});
}

TEST_F(VistaTest, RetriedSuccessCountsOnceAndNeverWokenVistaStillReleases) {
  Engine::Node* hidden = world.CreateNode("hidden");
  // The inactive parent keeps the vista asleep for the whole test, so its release at the end
  // cannot depend on having woken.
  hidden->SetActive(false);
  VistaPrefabBehaviour* vista = MakeVista(hidden);
  images->sizes.erase("a.png");
  EXPECT_EQ(Load(vista, Record("a.png")), Results::Failure);
  images->sizes["a.png"] = {3000, 2000};
  // 10.5 seconds in steps of 0.1 are enough for a retry to come round and find the size that was
  // just put back.
  world.RunFor(10.5, 0.1);
  EXPECT_FALSE(vista->IsRetrying()) << "the retry succeeded";
  ASSERT_NE(vista->vistaSprite, nullptr);
  EXPECT_EQ(VistaPrefabBehaviour::TextureRefCount("a.png"), 1);
  // A second count here would leave 1 after the single destroy below, and the image would never be
  // released.
  vista->Initialize(Record("a.png"), {}, {});  // the same image again
  EXPECT_EQ(VistaPrefabBehaviour::TextureRefCount("a.png"), 1);
  EXPECT_FALSE(vista->IsAwake());
  world.DestroyImmediate(hidden);
  EXPECT_EQ(VistaPrefabBehaviour::TextureRefCount("a.png"), 0);
  EXPECT_EQ(images->removed, std::vector<std::string>{"a.png"});
}

TEST_F(VistaTest, CatalogImageIsNotCountedAndLeavesTheCacheAlone) {
  auto catalog = std::make_shared<Engine::Texture2D>(4, 2);
  catalog->name = "catalog";
  VistaPrefabBehaviour* vista = MakeVista();
  // The texture is handed over directly, without a request to the image service. The path alone
  // must not take a count, or destroying the vista would remove a cache entry it did not ask for.
  vista->SetTexture(catalog, "c.png");
  EXPECT_EQ(VistaPrefabBehaviour::TextureRefCount("c.png"), 0);
  EXPECT_EQ(vista->vistaTexture, catalog);
  world.DestroyImmediate(&vista->GetNode());
  EXPECT_TRUE(images->removed.empty());
}

TEST_F(VistaTest, VistaDestroyedWhileLoadingTakesNothingAndItsCallerHearsFailure) {
  images->hold = true;
  VistaPrefabBehaviour* vista = MakeVista();
  std::vector<Results> answers;
  vista->Initialize(Record("a.png"), [&](Results r) { answers.push_back(r); }, {});
  // The order is the point: the vista goes first and the image arrives afterwards, so the held
  // callback must work without the vista, take no count and still answer its caller exactly once.
  world.DestroyImmediate(&vista->GetNode());
  auto texture = std::make_shared<Engine::Texture2D>(2, 2);
  images->held.front()(texture, Engine::Sprite::Create(texture));
  EXPECT_EQ(answers, std::vector<Results>{Results::Failure});
  EXPECT_EQ(VistaPrefabBehaviour::TextureRefCount("a.png"), 0);
}

struct FadeCase {
  // Becomes the suffix of the gtest name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  bool activate;
  float from;
  float to;
  double seconds;
};

class VistaFadeTest : public VistaTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(VistaFadeTest, FadesTintAlphaOverItsDuration) {
  const FadeCase& c = GetParam();
  VistaPrefabBehaviour* vista = MakeVista();
  ASSERT_EQ(Load(vista, Record("a.png")), Results::Success);
  // SetTransparent ends a fade that is still running, so nothing overwrites the start alpha set on
  // the next line.
  vista->SetTransparent();
  Front(vista)->SetColor(VistaPrefabBehaviour::ColorProp, glm::vec4(1.0f, 1.0f, 1.0f, c.from));
  if (c.activate)
    vista->OnSceneActivated();
  else
    vista->OnSceneDeactivated();
  // Halfway, alpha must be more than 0.1 away from both ends, which a jump at the start or at the
  // end would fail. For the fade-in that means between 0.1 and 0.9 after 0.5 seconds; min and max
  // make the same check fit the fade-out.
  world.RunFor(c.seconds / 2.0, 0.05);
  const float middle = Alpha(vista);
  EXPECT_GT(middle, std::min(c.from, c.to) + 0.1f);
  EXPECT_LT(middle, std::max(c.from, c.to) - 0.1f);
  // The extra 0.1 seconds is two steps past the end, so the last write has happened and alpha must
  // equal the target.
  world.RunFor(c.seconds / 2.0 + 0.1, 0.05);
  EXPECT_FLOAT_EQ(Alpha(vista), c.to);
  EXPECT_EQ(Front(vista)->GetColor(VistaPrefabBehaviour::ColorProp).r, 1.0f) << "only alpha changes";
}

INSTANTIATE_TEST_SUITE_P(Fades, VistaFadeTest,
                         ::testing::Values(FadeCase{"InOverOneSecond", true, 0.0f, 1.0f, 1.0},
                                           FadeCase{"OutOverHalfASecond", false, 1.0f, 0.0f, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VistaTest, EditorTransparencyAndAddingSetAlphaAtOnceAndEndAFade) {
  VistaPrefabBehaviour* vista = MakeVista();
  ASSERT_EQ(Load(vista, Record("a.png")), Results::Success);
  vista->OnSceneDeactivated();
  world.StepFrames(2);
  vista->SetTransparent();
  EXPECT_FLOAT_EQ(Alpha(vista), 0.75f);
  // Twice the half second a fade-out takes, so a fade still running would have brought alpha to 0
  // by now.
  world.RunFor(1.0);
  EXPECT_FLOAT_EQ(Alpha(vista), 0.75f) << "the fade no longer writes";
  vista->SetOpaque();
  EXPECT_FLOAT_EQ(Alpha(vista), 1.0f);
  // Alpha is cleared first, because it is already 1 from SetOpaque and the next check would pass
  // without OnAddedToScene doing anything.
  Front(vista)->SetColor(VistaPrefabBehaviour::ColorProp, glm::vec4(0.0f));
  vista->OnAddedToScene();
  EXPECT_FLOAT_EQ(Alpha(vista), 1.0f);
  vista->OnSceneActivated();
  world.DestroyImmediate(&vista->GetNode());
  world.RunFor(1.0);  // the running fade ends with its vista
}

struct FullscreenCase {
  const char* name;
  bool allow;
  bool loaded;
  int shown;
};

class VistaFullscreenTest : public VistaTest, public ::testing::WithParamInterface<FullscreenCase> {};

TEST_P(VistaFullscreenTest, HandsTheImageToTheViewerWhenAllowed) {
  const FullscreenCase& c = GetParam();
  auto record = Record(c.loaded ? "a.png" : "missing.png");
  record->allowFullscreenPlayback = c.allow;
  VistaPrefabBehaviour* vista = MakeVista();
  // The result is ignored on purpose: in the NoImage case the load fails, and ShowFullscreen must
  // then do nothing although the record allows it.
  Load(vista, record);
  vista->ShowFullscreen();
  EXPECT_EQ(viewer->shown, c.shown);
  if (c.shown) {
    ASSERT_EQ(viewer->media.size(), 1u);
    EXPECT_EQ(viewer->media.front(), images->cache["a.png"]);
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, VistaFullscreenTest,
                         ::testing::Values(FullscreenCase{"Allowed", true, true, 1},
                                           FullscreenCase{"NotAllowed", false, true, 0},
                                           FullscreenCase{"NoImage", true, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without an image service the content-source chain delivers the picture.
struct TextureSource : Data::IUploadDownloadHandler {
  // 400 / 100 gives the aspect 4.0, which differs from the 1.5 of the image service and so shows
  // where the picture came from.
  std::shared_ptr<Engine::Texture2D> texture = std::make_shared<Engine::Texture2D>(400, 100);
  SupportedFeatures GetSupportedFeatures() const override { return {false, true, false, false}; }
  void DownloadAsset(Data::AssetKind kind, const std::string& path, Data::OnAssetCompleted onCompleted,
                     Data::OnHandlerFailed onFailed, Data::OnHandlerProgress) override {
    // Refusing other paths lets one handler serve both halves of the test: local.png loads,
    // elsewhere.png finds no source.
    if (kind != Data::AssetKind::Texture || path != "local.png") {
      onFailed(Data::UploadDownloadHandlerStatus::NotFound, Data::UploadDownloadError{"not here"});
      return;
    }
    auto result = std::make_shared<Data::AssetDownloadResult>();
    result->texture = texture;
    onCompleted(result);
  }
  void UploadAsset(const std::string&, const std::optional<std::string>&, Data::OnHandlerDone,
                   Data::OnHandlerFailed onFailed, Data::OnHandlerProgress) override {
    onFailed(Data::UploadDownloadHandlerStatus::GenericError, Data::UploadDownloadError{"no"});
  }
  void ListAllAssets(Data::OnAssetListCompleted onCompleted, Data::OnHandlerFailed, Data::OnHandlerProgress) override {
    onCompleted(std::make_shared<Data::AssetListDownloadResult>());
  }
  void ReloadFileList(Data::OnHandlerDone onCompleted) override { onCompleted(); }
};

TEST_F(VistaTest, WithoutImageServiceLoadsFromContentSources) {
  // An empty handle replaces the service registered in SetUp. This comes before MakeVista, so the
  // vista never sees the image service.
  IVistaImageSource::Register(world, {});
  auto source = std::make_shared<TextureSource>();
  Data::UploadDownloadManager::AddHandler(source);
  VistaPrefabBehaviour* vista = MakeVista();
  ASSERT_EQ(Load(vista, Record("local.png")), Results::Success);
  ASSERT_NE(vista->vistaSprite, nullptr);
  EXPECT_EQ(vista->vistaSprite->Texture(), source->texture);
  EXPECT_EQ(vista->front.Get()->LocalScale().x, 4.0f);
  EXPECT_EQ(Load(MakeVista(), Record("elsewhere.png")), Results::Failure);
}

}  // namespace
}  // namespace Mirvel::ARScene
