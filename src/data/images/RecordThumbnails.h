// RecordThumbnails: the thumbnails of the tour records. A scene object's
// thumbnail comes from memory, else the disk cache ("DataCache", keyed by
// the object id), else a ready-made square thumbnail file beside its asset,
// else its kind's generator at 512 x 512; whatever is found or made is
// written to the disk cache and kept in memory. A scene's thumbnail is its
// first object's; a station's is its thumbnail object's, else its first
// scene's.
//
// Owner: the image service (ImageManager::recordThumbnails), which it asks
// for thumbnail files. Guarantees: requests for one object while one is in
// flight share its answer; every callback is answered exactly once, on the
// main thread. An object without an id gets no disk cache entry (its key
// would be every such object's). Thread rules: main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/images/ThumbnailGenerators.h"

namespace Mirvel::Engine {
class Sprite;
}

namespace Mirvel::Data {

class SceneObjectRecord;
class SceneRecord;
class StationRecord;

class RecordThumbnails {
 public:
  using Done = IGenerateThumbnail::Done;
  using Results = IGenerateThumbnail::Results;
  using PictureDone = std::function<void(std::shared_ptr<Engine::Texture2D>, std::shared_ptr<Engine::Sprite>)>;
  // A square thumbnail file beside the asset: (texture, sprite) or (none, none).
  using ThumbnailFile = std::function<void(const std::string& path, PictureDone)>;
  static constexpr int kSize = 512;

  explicit RecordThumbnails(ThumbnailFile thumbnailFile) : thumbnailFile_(std::move(thumbnailFile)) {}

  void GetThumbnail(const std::shared_ptr<SceneObjectRecord>& object, Done done);
  void GetThumbnail(const SceneRecord& scene, Done done);
  void GetThumbnail(const StationRecord& station, Done done);
  // Forgets the object's thumbnail in memory (the disk copy stays).
  void ReleaseThumbnailFromMemory(const SceneObjectRecord& object);
  void FreeCachedThumbnails(const StationRecord& station);
  std::shared_ptr<Engine::Texture2D> InMemory(const SceneObjectRecord& object) const;

 private:
  struct State {
    std::weak_ptr<SceneObjectRecord> record;
    std::unique_ptr<IGenerateThumbnail> generator;
    std::shared_ptr<Engine::Texture2D> thumbnail;
    std::vector<Done> waiting;
  };
  std::shared_ptr<State> StateFor(const std::shared_ptr<SceneObjectRecord>& object);
  static void AnswerAll(const std::shared_ptr<State>& state, Results result, std::shared_ptr<Engine::Texture2D> t);
  void FromFileOrGenerator(const std::shared_ptr<State>& state, const std::string& path, const std::string& key);

  ThumbnailFile thumbnailFile_;
  std::map<const SceneObjectRecord*, std::shared_ptr<State>> states_;
};

}  // namespace Mirvel::Data
