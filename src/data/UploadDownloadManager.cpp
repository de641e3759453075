/*
 * Runs each load, listing, reload and cache check as a shared request object, kept alive by the
 * callbacks handed to a source. A request copies the source list, asks one source at a time and
 * goes on when that source answers, be it inside the call or later. A running number ties an
 * answer to the question it belongs to, which is how late and repeated answers are recognised.
 * Before its final callback a request marks itself done and moves the callback out, so code run by
 * the callback meets a closed request.
 */
#include "data/UploadDownloadManager.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <tuple>
#include <exception>
#include <optional>

#include "data/CatalogAssetDownloadHandler.h"
#include "data/IContentErrorPopup.h"
#include "data/LocalDownloadHandler.h"
#include "data/NullHandler.h"
#include "data/StationRecord.h"
#include "data/WebUploadDownloadHandler.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "frame/LogFormat.h"
#include "frame/Logger.h"

namespace Mirvel::Data {

namespace {

using Status = UploadDownloadHandlerStatus;
using Source = std::shared_ptr<IUploadDownloadHandler>;
using Owner = UploadDownloadManager::Owner;

// The per-world chain, so two worlds in one process are two devices.
struct HandlerList {
  UploadDownloadManager::Handlers handlers;
};

// A null owner means the caller set no lifetime: the request is then never treated as abandoned.
// Only an owner whose flag has been cleared stops it.
bool Gone(const Owner& owner) { return owner && !owner->alive.load(std::memory_order_acquire); }

// The sources a request works through: the list as it stands now, without
// the placeholder, which the chain never asks.
std::deque<Source> Snapshot() {
  // A copy is needed because a callback may add a source while a request is running. That changes
  // the world's vector and could invalidate an iterator into it; with the copy, the new source
  // simply serves later requests.
  std::deque<Source> queue;
  for (const Source& source : UploadDownloadManager::handlers())
    if (!dynamic_cast<NullHandler*>(source.get())) queue.push_back(source);
  return queue;
}

// A source that answers twice, or after it passed the request on, breaks its
// contract; the chain keeps the first answer and says so on the console.
void LogIgnoredAnswer(const std::string& source, const char* operation, const std::string& path) {
  Engine::Log::Warning(source + " answered " + operation + (path.empty() ? "" : " of \"" + path + "\"") +
                       " again or too late; the answer is ignored (call exactly one callback once)");
}

// Call this only from inside a catch block. The bare throw raises the current exception again so
// that its type can be told apart here; with no exception being handled it would terminate the
// program.
std::string ThrownText(const std::string& source) {
  try {
    throw;
  } catch (const std::exception& e) {
    return source + " threw: " + e.what();
  } catch (...) {
    return source + " threw an unknown error";
  }
}

// Takes the request's next source and starts a new attempt on it. An answer
// counts only while the request is open and still on that attempt.
template <class Request>
auto NextSource(const std::shared_ptr<Request>& r) {
  // The queue must not be empty here; the load, list and reload steps each test that before they
  // call.
  Source source = std::move(r->queue.front());
  r->queue.pop_front();
  // Raising the number turns the checks of earlier attempts false. Once the second source is
  // asked, an answer from the first compares 1 with 2 and is ignored.
  const std::uint64_t attempt = ++r->attempt;
  std::string name = source->HandlerName();
  auto isCurrent = [r, attempt] { return !r->done && r->attempt == attempt; };
  return std::tuple{std::move(source), std::move(name), std::move(isCurrent)};
}

// ---- LoadAsset -------------------------------------------------------------

struct LoadRequest {
  AssetKind kind = AssetKind::Texture;
  std::string path;
  OnAssetCompleted onCompleted;
  OnHandlerFailed onFailed;
  OnHandlerProgress onProgress;
  Owner owner;
  // Sources not asked yet; the one being asked has already been taken out.
  std::deque<Source> queue;
  bool done = false;
  std::uint64_t attempt = 0;
};

// Frees the remaining sources and the progress callback at once, even if a source holds on to its
// own callbacks, and with them this request, for longer. The two final callbacks are left to the
// calling code.
void EndLoad(LoadRequest& r) {
  r.done = true;
  r.queue.clear();
  r.onProgress = nullptr;
}

void FailLoad(const std::shared_ptr<LoadRequest>& r, Status status, const UploadDownloadError& error) {
  // Moved to a local so that whatever the callback captured is freed when this returns, not when
  // the last source lets go of the request.
  OnHandlerFailed onFailed = std::move(r->onFailed);
  r->onCompleted = nullptr;
  EndLoad(*r);
  if (onFailed && !Gone(r->owner)) onFailed(status, error);
}

void ShowTooLargePopupIfEditing(Status status, const UploadDownloadError& error) {
  // The match is on the exact text "too large", so rewording that message in a source would
  // silence the pop-up. The pop-up comes in addition to the failure callback, which still runs
  // afterwards.
  if (status != Status::DataProcessingError || error.message.find("too large") == std::string::npos) return;
  IContentErrorPopup* popup = IContentErrorPopup::Registered();
  if (popup && popup->IsEditToolbarShown())
    popup->ShowWarningPopup("Popup.Error.Title", "Popup.Error.VistaIsTooLarge", "Button.Okay");
}

void TryNextHandler(const std::shared_ptr<LoadRequest>& r);

// With three sources answering NotFound, ParameterError and Timeout, the caller receives the
// Timeout. If the third also answers NotFound, the caller gets NotFound with the chain's fixed
// message instead of any source's own text.
void OnLoadFailure(const std::shared_ptr<LoadRequest>& r, Status status, const UploadDownloadError& error) {
  if (PassesToNextHandler(status)) {
    TryNextHandler(r);
    return;
  }
  ShowTooLargePopupIfEditing(status, error);
  FailLoad(r, status, error);
}

void TryNextHandler(const std::shared_ptr<LoadRequest>& r) {
  if (r->done) return;
  if (Gone(r->owner)) {
    EndLoad(*r);
    return;
  }
  // Also true at once when no source is registered or no world is current, so such a load fails
  // inside the call.
  if (r->queue.empty()) {
    FailLoad(r, Status::NotFound, UploadDownloadError{UploadDownloadManager::kNotFoundMessage});
    return;
  }
  auto [source, name, isCurrent] = NextSource(r);

  OnAssetCompleted completed = [r, isCurrent, name](std::shared_ptr<AssetDownloadResult> result) {
    if (!isCurrent()) return LogIgnoredAnswer(name, "a download", r->path);
    // The request is closed before the callback runs, so a source that answers again from within
    // it is ignored, and the callback can start another load without touching this one.
    OnAssetCompleted onCompleted = std::move(r->onCompleted);
    r->onFailed = nullptr;
    EndLoad(*r);
    if (onCompleted && !Gone(r->owner)) onCompleted(std::move(result));
  };
  OnHandlerFailed failed = [r, isCurrent, name](Status status, const UploadDownloadError& error) {
    if (!isCurrent()) return LogIgnoredAnswer(name, "a download", r->path);
    OnLoadFailure(r, status, error);
  };
  OnHandlerProgress progress = [r, isCurrent](float value) {
    // Progress from a source that has passed the request on is dropped without a log line. In the
    // clamp below NaN fails the comparison and becomes 0, while 1.7 becomes 1.
    if (!isCurrent() || !r->onProgress || Gone(r->owner)) return;
    // NaN and out-of-range values from a source must not reach progress bars.
    r->onProgress(value >= 0.0f ? std::min(value, 1.0f) : 0.0f);
  };
  try {
    // The callbacks may run inside this call, so on return the request can already be finished or
    // waiting on a later source.
    source->DownloadAsset(r->kind, r->path, std::move(completed), std::move(failed), std::move(progress));
  } catch (...) {
    // An error thrown by a source ends the request as that source's failure.
    if (isCurrent()) OnLoadFailure(r, Status::GenericError, UploadDownloadError{ThrownText(name)});
  }
}

// ---- LoadAllAssets ---------------------------------------------------------

struct ListRequest {
  // Grows as sources answer and is handed over only on success; rows gathered before a failure do
  // not reach the caller.
  std::shared_ptr<AssetListDownloadResult> result;
  OnAssetListCompleted onCompleted;
  OnHandlerFailed onFailed;
  Owner owner;
  std::deque<Source> queue;
  bool done = false;
  std::uint64_t attempt = 0;
};

// Without a failure the gathered rows are delivered. Both callbacks are moved out before the owner
// is checked, so they are freed on return even when neither runs.
void EndList(const std::shared_ptr<ListRequest>& r, std::optional<std::pair<Status, UploadDownloadError>> failure) {
  OnAssetListCompleted onCompleted = std::move(r->onCompleted);
  OnHandlerFailed onFailed = std::move(r->onFailed);
  r->done = true;
  r->queue.clear();
  if (Gone(r->owner)) return;
  if (failure) {
    if (onFailed) onFailed(failure->first, failure->second);
  } else if (onCompleted) {
    onCompleted(r->result);
  }
}

void ListNext(const std::shared_ptr<ListRequest>& r);

void OnListFailure(const std::shared_ptr<ListRequest>& r, const std::string& name, Status status,
                   const UploadDownloadError& error) {
  // ParameterError stays off the console because it only says that this source cannot serve the
  // request, an ordinary step in the chain.
  if (status != Status::ParameterError)
    General::Logger::LogToConsole(General::FormatLogText("Failed to load all assets using {0} (Reason: {1}, Exception: {2}).",
                                                         {name, UploadDownloadHandlerStatusName(status), error.ToString()}));
  // Here the last source's status counts. If the first source lists 3 rows and the second, being
  // last, reports NotFound, the caller gets that failure and not the rows. In the opposite order
  // the NotFound moves on and the listing completes with 3 rows.
  if (PassesToNextHandler(status) && !r->queue.empty()) {
    ListNext(r);
    return;
  }
  EndList(r, std::make_pair(status, error));
}

void ListNext(const std::shared_ptr<ListRequest>& r) {
  if (r->done) return;
  // EndList checks the owner again, so this only closes the request and frees its callbacks.
  if (Gone(r->owner)) return EndList(r, std::nullopt);
  // Running out of sources is the success case for a listing: with none registered the caller gets
  // an empty list, where a load would get NotFound.
  if (r->queue.empty()) return EndList(r, std::nullopt);
  auto [source, name, isCurrent] = NextSource(r);

  OnAssetListCompleted completed = [r, isCurrent, name](std::shared_ptr<AssetListDownloadResult> list) {
    if (!isCurrent()) return LogIgnoredAnswer(name, "a listing", "");
    // A null result, or one without a row list, adds nothing and does not stop the listing.
    if (list && list->assets && r->result->assets)
      r->result->assets->insert(r->result->assets->end(), list->assets->begin(), list->assets->end());
    // Unlike a load, a listing goes on after a success, since every source contributes its own
    // rows.
    ListNext(r);
  };
  OnHandlerFailed failed = [r, isCurrent, name](Status status, const UploadDownloadError& error) {
    if (!isCurrent()) return LogIgnoredAnswer(name, "a listing", "");
    OnListFailure(r, name, status, error);
  };
  try {
    source->ListAllAssets(std::move(completed), std::move(failed), {});
  } catch (...) {
    // If the source answered before it threw, the request has already moved on and the exception
    // is dropped. Otherwise it counts as GenericError, which ends the listing.
    if (isCurrent()) OnListFailure(r, name, Status::GenericError, UploadDownloadError{ThrownText(name)});
  }
}

// ---- ReloadFileList --------------------------------------------------------

struct ReloadRequest {
  // There is no failure callback: completion only says that the sources have had their turn, not
  // that their lists were rebuilt.
  OnHandlerDone onCompleted;
  Owner owner;
  std::deque<Source> queue;
  std::uint64_t attempt = 0;
  bool done = false;
};

void ReloadNext(const std::shared_ptr<ReloadRequest>& r) {
  if (r->done) return;
  // The owner matters only for the callback, after the last source; the sources themselves are
  // worked through regardless.
  if (r->queue.empty()) {
    r->done = true;
    OnHandlerDone onCompleted = std::move(r->onCompleted);
    if (onCompleted && !Gone(r->owner)) onCompleted();
    return;
  }
  auto [source, name, isCurrent] = NextSource(r);
  try {
    // Later sources wait until this one calls back, and no time limit applies.
    source->ReloadFileList([r, isCurrent, name] {
      if (!isCurrent()) return LogIgnoredAnswer(name, "a reload", "");
      ReloadNext(r);
    });
  } catch (...) {
    // A reload that throws counts as finished, so later sources still rebuild.
    Engine::Log::Error(ThrownText(name));
    // Skipped when the source reported completion before throwing, because the next source has
    // then been asked already.
    if (isCurrent()) ReloadNext(r);
  }
}

// ---- CheckIfStationContentCached -------------------------------------------

struct CacheCheck {
  std::vector<std::string> paths;  // one per object; empty: nothing to fetch
  // The full list, left unchanged so that it can refill `pending` for each object.
  std::deque<Source> sources;
  std::deque<Source> pending;  // sources not yet asked about the current object
  std::size_t index = 0;
  // Counts objects found on the device and objects without a path; compared with the number of
  // paths at the end.
  std::size_t onDevice = 0;
  // Number of the latest question, playing the part that `attempt` has in the other requests.
  std::uint64_t question = 0;
  // True while a source is being called; it tells the callback whether the loop will collect the
  // answer or has already returned.
  bool inCall = false;
  // Holds one answer until ApplyAnswer takes it. While it is filled, a second answer to the same
  // question is ignored.
  std::optional<AssetPresence> answer;
  std::function<void(UploadDownloadManager::CacheStatus)> onCompleted;
  Owner owner;
  bool done = false;
};

void NextObject(CacheCheck& c) {
  ++c.index;
  // Each object starts again with all sources, as one may be served by the first source and the
  // next by the last.
  c.pending = c.sources;
}

// Needs a stored answer. Anything but NotHeld settles the object, so a source that serves the
// asset without having it on the device also ends the search, and the object is not counted.
void ApplyAnswer(CacheCheck& c) {
  AssetPresence answer = *c.answer;
  c.answer.reset();
  if (answer == AssetPresence::NotHeld) return;  // ask the next source
  if (answer == AssetPresence::OnDevice) ++c.onDevice;
  NextObject(c);
}

void FinishCheck(const std::shared_ptr<CacheCheck>& c) {
  using CacheStatus = UploadDownloadManager::CacheStatus;
  c->done = true;
  auto onCompleted = std::move(c->onCompleted);
  const std::size_t total = c->paths.size();
  CacheStatus status = CacheStatus::PartiallyCached;
  // With three objects, one on the device gives PartiallyCached, three give Cached and none gives
  // NotCached. This test must come first: for a station without objects 0 equals 0, which the next
  // test would take as Cached.
  if (total == 0 || c->onDevice == 0) status = CacheStatus::NotCached;
  else if (c->onDevice == total) status = CacheStatus::Cached;
  if (onCompleted && !Gone(c->owner)) onCompleted(status);
}

// Asks one source at a time; answers given inside the call continue in this
// loop rather than by recursion, so a large station cannot overflow the stack.
void PumpCheck(const std::shared_ptr<CacheCheck>& c) {
  while (!c->done) {
    if (Gone(c->owner)) {
      c->done = true;
      c->onCompleted = nullptr;
      return;
    }
    if (c->index == c->paths.size()) return FinishCheck(c);
    // The reference holds across the source's call because `paths` is not changed once the check
    // has begun.
    const std::string& path = c->paths[c->index];
    if (path.empty()) {
      ++c->onDevice;
      NextObject(*c);
      continue;
    }
    if (c->pending.empty()) {  // no source serves it, so it is not here
      NextObject(*c);
      continue;
    }
    Source source = std::move(c->pending.front());
    c->pending.pop_front();
    const std::uint64_t question = ++c->question;
    const std::string name = source->HandlerName();
    c->inCall = true;
    try {
      source->IsAssetOnDevice(path, [c, question, name](AssetPresence presence) {
        // An answer is unwanted when the check has ended, when a newer question is open, or when
        // this question already has its answer.
        if (c->done || c->question != question || c->answer)
          return LogIgnoredAnswer(name, "a cache check", c->index < c->paths.size() ? c->paths[c->index] : "");
        c->answer = presence;
        if (c->inCall) return;  // the loop below takes it
        // A later answer finds no loop running, so it is applied here and the loop is started
        // again from the callback.
        ApplyAnswer(*c);
        PumpCheck(c);
      });
    } catch (...) {
      Engine::Log::Error(ThrownText(name));
      // A source that throws counts as not holding the asset, so the next one is asked; an answer
      // it gave before throwing stands.
      if (c->question == question && !c->answer) c->answer = AssetPresence::NotHeld;
    }
    // Must be cleared before the return below. A later answer that still found it set would be
    // left for a loop that no longer runs, and the check would never finish.
    c->inCall = false;
    if (!c->answer) return;  // the source answers later
    ApplyAnswer(*c);
  }
}

}  // namespace

void UploadDownloadManager::AddHandler(std::shared_ptr<IUploadDownloadHandler> handler) {
  Engine::World* world = Engine::World::Current();
  if (!handler) return;
  if (!world) {
    Engine::Log::Error("UploadDownloadManager.AddHandler needs a current world; make the world current first");
    return;
  }
  world->Service<HandlerList>().handlers.push_back(std::move(handler));
}

const UploadDownloadManager::Handlers& UploadDownloadManager::handlers() {
  // Static, so that the returned reference stays valid when there is no world whose list could be
  // returned.
  static const Handlers kNone;
  Engine::World* world = Engine::World::Current();
  return world ? world->Service<HandlerList>().handlers : kNone;
}

void UploadDownloadManager::LoadAsset(AssetKind kind, const std::string& path, OnAssetCompleted onCompleted,
                                      OnHandlerFailed onFailed, OnHandlerProgress onProgress, Owner owner) {
  auto r = std::make_shared<LoadRequest>();
  r->kind = kind;
  r->path = path;
  r->onCompleted = std::move(onCompleted);
  r->onFailed = std::move(onFailed);
  r->onProgress = std::move(onProgress);
  r->owner = std::move(owner);
  r->queue = Snapshot();
  // The first source is asked before this returns, so the caller's callbacks may run inside the
  // call.
  TryNextHandler(r);
}

void UploadDownloadManager::LoadAllAssets(OnAssetListCompleted onCompleted, OnHandlerFailed onFailed,
                                          OnHandlerProgress, Owner owner) {
  auto r = std::make_shared<ListRequest>();
  r->result = std::make_shared<AssetListDownloadResult>();
  // The row list must exist before the first answer: rows are appended only where it is set, and
  // otherwise those of every source would be skipped.
  r->result->assets.emplace();
  r->onCompleted = std::move(onCompleted);
  r->onFailed = std::move(onFailed);
  r->owner = std::move(owner);
  r->queue = Snapshot();
  ListNext(r);
}

void UploadDownloadManager::ReloadFileList(OnHandlerDone onCompleted, Owner owner) {
  auto r = std::make_shared<ReloadRequest>();
  r->onCompleted = std::move(onCompleted);
  r->owner = std::move(owner);
  r->queue = Snapshot();
  ReloadNext(r);
}

void UploadDownloadManager::CheckIfStationContentCached(const StationRecord& station,
                                                        std::function<void(CacheStatus)> onCompleted, Owner owner) {
  auto c = std::make_shared<CacheCheck>();
  // The paths are copied out now, so the check does not need the station record afterwards and
  // later changes to it have no effect. Null scenes and objects are left out of the total.
  for (const auto& scene : station.scenes) {
    if (!scene) continue;
    for (const auto& object : scene->objects)
      if (object) c->paths.push_back(object->GetPathFromAssetType());
  }
  c->sources = Snapshot();
  c->pending = c->sources;
  c->onCompleted = std::move(onCompleted);
  c->owner = std::move(owner);
  Engine::World* world = Engine::World::Current();
  // Without a world there is no scheduler to defer to, so the callback runs inside this call. The
  // source list is empty as well, so each object with a path counts as absent.
  if (!world) {
    Engine::Log::Warning("CheckIfStationContentCached without a current world answers at once");
    PumpCheck(c);
    return;
  }
  // The answer always comes in a later frame, as callers of a routine expect.
  (void)world->GetScheduler().NextFrame([c] { PumpCheck(c); });
}

UploadDownloadManager::WarmUpRequest UploadDownloadManager::WarmUpRequestFor(ObjectAssetType type) {
  switch (type) {
    case ObjectAssetType::Prefab: return {AssetKind::SceneObject, "Downloading prefab: "};
    // The form in which the app shows images, so that is what the sources keep.
    case ObjectAssetType::Image: return {AssetKind::Sprite, "Downloading image: "};
    case ObjectAssetType::Video:
    case ObjectAssetType::VideoLoop: return {AssetKind::VideoClip, "Downloading video: "};
    case ObjectAssetType::Audio: return {AssetKind::AudioClip, "Downloading audio: "};
    case ObjectAssetType::Gltf: return {AssetKind::GltfModel, "Downloading gltf: "};
  }
  // A stored type number outside the enumeration ends up here and is fetched as an image.
  return {AssetKind::Sprite, "Downloading image: "};
}

void UploadDownloadManager::ReleaseDelivered(const AssetDownloadResult& result) {
  Engine::Node* object = result.loadedObject.Get();
  if (!object) return;
  // The catalog flag is tested first, so at most one source is handed the object back.
  if (result.isFromCatalog) {
    if (auto catalog = FindHandler<CatalogAssetDownloadHandler>()) catalog->ReleaseAssetBundleObject(result.address, object);
  } else if (result.isFromWebCMS) {
    if (auto web = FindHandler<WebUploadDownloadHandler>()) web->ReleaseAssetBundleObject(result.address, object);
  }
}

std::size_t UploadDownloadManager::ReleaseUnusedAssets() {
  std::size_t released = 0;
  // A source that is not registered adds nothing: 2 templates and 3 catalog bundles without a web
  // source give 5.
  if (auto local = FindHandler<LocalDownloadHandler>()) released += local->ReleaseUnusedTemplates();
  if (auto web = FindHandler<WebUploadDownloadHandler>()) released += web->UnloadUnusedBundles();
  if (auto catalog = FindHandler<CatalogAssetDownloadHandler>()) released += catalog->UnloadUnusedBundles();
  return released;
}

std::string CacheStatusName(UploadDownloadManager::CacheStatus status) {
  switch (status) {
    case UploadDownloadManager::CacheStatus::NotCached: return "NotCached";
    case UploadDownloadManager::CacheStatus::Cached: return "Cached";
    case UploadDownloadManager::CacheStatus::PartiallyCached: return "PartiallyCached";
  }
  // A number outside the enumeration is returned as its digits.
  return std::to_string(static_cast<int>(status));
}

}  // namespace Mirvel::Data
