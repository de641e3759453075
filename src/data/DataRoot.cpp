/*
 * Joins the nested scene and station copies to the root's own records, and copies the whole graph.
 * Linking builds one id index per root list and looks each nested entry up in it, so stations and
 * tours end up pointing at the records that the root's lists own. Copying walks from the root's
 * lists down to the poses, with one memo per record type that maps an original's address to its
 * copy. The same memos serve the three root lists, so a record reached by two paths is copied once
 * and stays shared.
 */
#include "data/DataRoot.h"

#include <unordered_map>

#include "data/SceneObjectEvents.h"

namespace Mirvel::Data {

namespace {

// First record per id, as a front-to-back search of the owning list finds it;
// a null id is equal only to a null id. Made once per list, so linking is
// linear in the records.
template <class Record>
class IdIndex {
 public:
  // The index holds views of the id texts and addresses of the list's own pointers, so neither the
  // list nor its ids may change while it is in use. try_emplace leaves an earlier entry alone: of
  // two records with the id "a" the first one wins.
  IdIndex(const std::vector<std::shared_ptr<Record>>& owners, const NullableText Record::*id) : id_(id) {
    first_.reserve(owners.size());
    for (const auto& owner : owners) {
      if (!owner) continue;
      const NullableText& key = (*owner).*id;
      if (!key.IsNull())
        first_.try_emplace(key, &owner);
      else if (!firstNull_)
        firstNull_ = &owner;
    }
  }

  std::vector<std::shared_ptr<Record>> Link(const std::vector<std::shared_ptr<Record>>& nested) const {
    std::vector<std::shared_ptr<Record>> linked;
    linked.reserve(nested.size());
    for (const auto& entry : nested) {
      if (!entry) continue;
      // With owners a and b, the nested ids b, x, b give b, b: x has no owner and is dropped.
      const NullableText& key = (*entry).*id_;
      if (key.IsNull()) {
        if (firstNull_) linked.push_back(*firstNull_);
      } else if (const auto it = first_.find(key); it != first_.end()) {
        linked.push_back(*it->second);
      }
    }
    return linked;
  }

 private:
  const NullableText Record::*id_;
  std::unordered_map<std::string_view, const std::shared_ptr<Record>*> first_;
  const std::shared_ptr<Record>* firstNull_ = nullptr;
};

// Copies each record once, so shared references stay shared in the copy.
class GraphCopier {
 public:
  std::shared_ptr<SceneObjectRecord> Copy(const std::shared_ptr<SceneObjectRecord>& o) {
    return Memo(objects_, o, [](const SceneObjectRecord& r) { return r.Clone(); });
  }
  std::shared_ptr<PoseRecord> Copy(const std::shared_ptr<PoseRecord>& p) {
    return Memo(poses_, p, [](const PoseRecord& r) { return r.Clone(); });
  }
  std::shared_ptr<CloudAnchorRecord> Copy(const std::shared_ptr<CloudAnchorRecord>& a) {
    return Memo(anchors_, a, [this](const CloudAnchorRecord& r) {
      auto c = r.Clone();
      c->offsetFromMain = Copy(r.offsetFromMain);
      c->offsetToMain = Copy(r.offsetToMain);
      return c;
    });
  }
  std::shared_ptr<SceneRecord> Copy(const std::shared_ptr<SceneRecord>& s) {
    return Memo(scenes_, s, [this](const SceneRecord& r) {
      auto c = r.Clone();
      for (std::size_t i = 0; i < c->objects.size(); ++i) c->objects.Set(i, Copy(c->objects[i]));
      return c;
    });
  }
  std::shared_ptr<StationRecord> Copy(const std::shared_ptr<StationRecord>& s) {
    return Memo(stations_, s, [this](const StationRecord& r) {
      // The single members are copied from r, the lists from what Clone put in c; a shared record
      // is recognized there only while those entries are still the original pointers.
      auto c = r.Clone();
      c->mainCloudAnchor = Copy(r.mainCloudAnchor);
      CopyAll(c->additionalCloudAnchors);
      CopyAll(c->scenes);
      CopyAll(c->noARObjects);
      c->thumbnailObject = Copy(r.thumbnailObject);
      return c;
    });
  }
  std::shared_ptr<TourRecord> Copy(const std::shared_ptr<TourRecord>& t) {
    return Memo(tours_, t, [this](const TourRecord& r) {
      auto c = r.Clone();
      CopyAll(c->stations);
      return c;
    });
  }
  template <class Record>
  void CopyAll(std::vector<std::shared_ptr<Record>>& list) {
    for (auto& item : list) item = Copy(item);
  }

 private:
  template <class Record, class Make>
  std::shared_ptr<Record> Memo(std::unordered_map<const Record*, std::shared_ptr<Record>>& memo,
                               const std::shared_ptr<Record>& original, Make make) {
    if (!original) return nullptr;
    if (auto it = memo.find(original.get()); it != memo.end()) return it->second;
    // The copy enters the memo once it is made in full. The recursion ends because the copying
    // goes one way: tour, station, scene, object, never back up.
    auto copy = make(*original);
    memo.emplace(original.get(), copy);
    return copy;
  }

  std::unordered_map<const SceneObjectRecord*, std::shared_ptr<SceneObjectRecord>> objects_;
  std::unordered_map<const PoseRecord*, std::shared_ptr<PoseRecord>> poses_;
  std::unordered_map<const CloudAnchorRecord*, std::shared_ptr<CloudAnchorRecord>> anchors_;
  std::unordered_map<const SceneRecord*, std::shared_ptr<SceneRecord>> scenes_;
  std::unordered_map<const StationRecord*, std::shared_ptr<StationRecord>> stations_;
  std::unordered_map<const TourRecord*, std::shared_ptr<TourRecord>> tours_;
};

}  // namespace

// Only the root's stations need their scenes linked: the tours are then given these same records
// and lose their nested copies.
void DataRoot::LinkByIds() {
  const IdIndex<SceneRecord> sceneIndex(scenes, &SceneRecord::sceneID);
  for (const auto& station : stations)
    if (station) station->scenes = sceneIndex.Link(station->scenes);
  const IdIndex<StationRecord> stationIndex(stations, &StationRecord::stationID);
  for (const auto& tour : tours)
    if (tour) tour->stations = stationIndex.Link(tour->stations);
}

std::shared_ptr<DataRoot> DataRoot::DeepCopy() const {
  // The copy is private to the caller; nobody listens to its collections.
  SceneObjectEvents::Pause quiet;
  GraphCopier copier;
  // The new lists still point at the original records until CopyAll replaces each pointer.
  auto copy = std::make_shared<DataRoot>(*this);
  copier.CopyAll(copy->scenes);
  copier.CopyAll(copy->tours);
  copier.CopyAll(copy->stations);
  return copy;
}

}  // namespace Mirvel::Data
