/*
 * Finds a thumbnail for a record by trying ever more costly sources and answers everyone who asked
 * meanwhile. Each object has a State holding its kept texture, its generator and the callbacks
 * still waiting. The first request runs the search through memory, disk cache, thumbnail file and
 * generator, and AnswerAll ends it by emptying the waiting list. Scene and station requests are
 * passed on to one of their objects. The asynchronous steps hold the State weakly and stop when it
 * has gone.
 */
#include "data/images/RecordThumbnails.h"

#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/images/ThumbnailCache.h"
#include "engine/Texture2D.h"

namespace Mirvel::Data {

std::shared_ptr<RecordThumbnails::State> RecordThumbnails::StateFor(const std::shared_ptr<SceneObjectRecord>& object) {
  // The map is keyed by address, and a new record may be given the address of a dead one. Dropping
  // expired entries first keeps it from inheriting the old record's thumbnail.
  std::erase_if(states_, [](const auto& entry) { return entry.second->record.expired(); });
  auto& state = states_[object.get()];
  if (!state) {
    state = std::make_shared<State>();
    // Held weakly, so that a remembered thumbnail does not keep its record alive.
    state->record = object;
  }
  return state;
}

void RecordThumbnails::AnswerAll(const std::shared_ptr<State>& state, Results result,
                                 std::shared_ptr<Engine::Texture2D> texture) {
  // The list is moved out before any callback runs, because a callback may ask for the same object
  // again. That request then finds an empty list and starts a search of its own.
  std::vector<Done> all = std::move(state->waiting);
  state->waiting.clear();
  for (const Done& done : all)
    if (done) done(result, texture);
}

void RecordThumbnails::GetThumbnail(const std::shared_ptr<SceneObjectRecord>& object, Done done) {
  if (!object) {
    if (done) done(Results::Failure, nullptr);
    return;
  }
  std::shared_ptr<State> state = StateFor(object);
  state->waiting.push_back(std::move(done));
  // A non-empty list means a search is under way, and its AnswerAll will serve this callback too.
  // The first request must therefore stay in the list until the search ends.
  if (state->waiting.size() > 1) return;
  const std::string path = object->GetPathFromAssetType();
  if (path.empty()) return AnswerAll(state, Results::Failure, nullptr);
  if (!state->generator) state->generator = MakeThumbnailGenerator(object->GetAssetType());
  if (state->thumbnail) return AnswerAll(state, Results::Success, state->thumbnail);
  const std::optional<std::string> key = Cache::KeyForObjectId(object->objectID);
  // An empty key tells the next step to leave the disk cache out.
  if (!key) return FromFileOrGenerator(state, path, {});
  std::weak_ptr<State> weak = state;
  Cache::GetFromCache(*key, [this, weak, path, key](std::shared_ptr<Engine::Texture2D> cached) {
    auto s = weak.lock();
    if (!s) return;
    if (cached) {
      s->thumbnail = cached;
      return AnswerAll(s, Results::Success, cached);
    }
    FromFileOrGenerator(s, path, *key);
  });
}

void RecordThumbnails::FromFileOrGenerator(const std::shared_ptr<State>& state, const std::string& path,
                                           const std::string& key) {
  std::weak_ptr<State> weak = state;
  // What is found or made goes to the disk cache; the caller keeps what was stored.
  auto keep = [weak, key](std::shared_ptr<Engine::Texture2D> texture) {
    auto s = weak.lock();
    if (!s) return;
    // AddToCache may swap `texture` for a readable, scaled copy, so it has to come before the
    // lines that keep and hand out the texture. When it refuses or cannot prepare one, `texture`
    // is unchanged and is still a good answer.
    if (!key.empty()) Cache::AddToCache(key, texture);
    s->thumbnail = texture;
    AnswerAll(s, Results::Success, texture);
  };
  auto generate = [weak, path, keep] {
    auto s = weak.lock();
    if (!s) return;
    // Checked this late because a kind without a generator can still have a cached picture or a
    // thumbnail file.
    if (!s->generator) return AnswerAll(s, Results::Failure, nullptr);
    s->generator->GenerateThumbnail(path, kSize, kSize, [weak, keep](Results r, std::shared_ptr<Engine::Texture2D> t) {
      auto again = weak.lock();
      if (!again) return;
      if (r == Results::Success && t) return keep(std::move(t));
      AnswerAll(again, r, nullptr);
    });
  };
  if (!thumbnailFile_) return generate();
  thumbnailFile_(path, [keep, generate](std::shared_ptr<Engine::Texture2D> t, std::shared_ptr<Engine::Sprite> sprite) {
    // A texture that came without a sprite does not count as a thumbnail file, and the generator
    // is asked instead.
    if (sprite && t) return keep(std::move(t));
    generate();
  });
}

void RecordThumbnails::GetThumbnail(const SceneRecord& scene, Done done) {
  const auto& objects = scene.objects.Items();
  if (objects.empty()) {
    if (done) done(Results::Failure, nullptr);
    return;
  }
  GetThumbnail(objects.front(), std::move(done));
}

void RecordThumbnails::GetThumbnail(const StationRecord& station, Done done) {
  // Holds the station by reference, so it may be called only before this function returns. The
  // later fallback uses `first` instead.
  auto fromScene = [this, &station](Done d) {
    if (station.scenes.empty() || !station.scenes.front()) {
      if (d) d(Results::Failure, nullptr);
      return;
    }
    GetThumbnail(*station.scenes.front(), std::move(d));
  };
  if (!station.thumbnailObject || station.thumbnailObject->GetPathFromAssetType().empty()) return fromScene(std::move(done));
  // The station may be gone by the answer: the first scene is taken now.
  std::shared_ptr<SceneRecord> first = station.scenes.empty() ? nullptr : station.scenes.front();
  // `done` is copied, not moved, since either the object's answer or the fallback to the first
  // scene will need it.
  GetThumbnail(station.thumbnailObject, [this, first, done](Results r, std::shared_ptr<Engine::Texture2D> t) {
    if (r == Results::Success) {
      if (done) done(r, std::move(t));
      return;
    }
    if (!first) {
      if (done) done(Results::Failure, nullptr);
      return;
    }
    GetThumbnail(*first, done);
  });
}

void RecordThumbnails::ReleaseThumbnailFromMemory(const SceneObjectRecord& object) {
  // Only the texture is dropped. The entry stays, as it may hold callbacks waiting for a running
  // search.
  if (auto it = states_.find(&object); it != states_.end()) it->second->thumbnail.reset();
}

void RecordThumbnails::FreeCachedThumbnails(const StationRecord& station) {
  for (const auto& scene : station.scenes)
    if (scene)
      for (const auto& object : scene->objects.Items())
        if (object) ReleaseThumbnailFromMemory(*object);
}

std::shared_ptr<Engine::Texture2D> RecordThumbnails::InMemory(const SceneObjectRecord& object) const {
  // Looks up with find, so that asking about an unknown object adds no entry.
  const auto it = states_.find(&object);
  return it != states_.end() ? it->second->thumbnail : nullptr;
}

}  // namespace Mirvel::Data
