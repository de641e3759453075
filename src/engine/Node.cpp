/*
 * Keeps the tree of nodes, their poses and the caches derived from them. Changes to the local pose
 * or the parent take a fresh stamp through TouchPose, and reads of the world matrix compare the
 * highest stamp on the way to the root with the one their cache was made at. A change therefore
 * costs nothing for the descendants until they are read. Moves in the tree also tell the world,
 * which refreshes effective activation.
 */
#include "engine/Node.h"

#include <algorithm>
#include <atomic>

#include "engine/Log.h"
#include "engine/MathUtil.h"
#include "engine/RectTransform.h"
#include "engine/World.h"

namespace Mirvel::Engine {

namespace {

// Shared by every world: a stamp only has to differ from all earlier ones,
// and worlds may live on different threads.
std::atomic<std::uint64_t> lastPoseStamp{0};

}  // namespace

// The first stamp is at least 1, so it can't match the 0 that marks a cache as not yet worked out.
Node::Node(World& world, NodeId id, std::string name) : world_(&world), id_(id), name_(std::move(name)) { TouchPose(); }

// fetch_add returns the value before the addition, hence the + 1. Relaxed order is enough because
// only the uniqueness of the number matters, not the order of other memory.
void Node::TouchPose() { poseStamp_ = lastPoseStamp.fetch_add(1, std::memory_order_relaxed) + 1; }

// Gives the same maximum as RefreshWorldPose but leaves the cached matrices alone.
std::uint64_t Node::WorldPoseStamp() const {
  std::uint64_t stamp = poseStamp_;
  for (const Node* n = parent_; n; n = n->parent_) stamp = std::max(stamp, n->poseStamp_);
  return stamp;
}

Node::~Node() { anchor_.Invalidate(); }

void Node::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Log::Error("Layer " + std::to_string(layer) + " for \"" + name_ + "\" is out of range; layers are 0 to 31.");
    return;
  }
  layer_ = layer;
}

void Node::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  world_->RefreshActivation(*this);
}

Node* Node::Root() {
  Node* n = this;
  while (n->parent_) n = n->parent_;
  return n;
}

// A separate list of pointers, so a caller can reorder or move children while walking it. It does
// not keep the nodes alive.
std::vector<Node*> Node::Children() const {
  std::vector<Node*> out;
  out.reserve(children_.size());
  for (const auto& c : children_) out.push_back(c.get());
  return out;
}

bool Node::IsChildOf(const Node* ancestor) const {
  for (const Node* n = parent_; n; n = n->parent_)
    if (n == ancestor) return true;
  return false;
}

// A node without a parent must already have a scene here; callers check that or rely on it.
std::vector<std::unique_ptr<Node>>& Node::SiblingList() {
  return parent_ ? parent_->children_ : scene_->roots_;
}

std::size_t Node::SiblingCount() const {
  return parent_ ? parent_->children_.size() : (scene_ ? scene_->roots_.size() : 1);
}

int Node::SiblingIndex() const {
  if (!parent_ && !scene_) return 0;
  const auto& list = parent_ ? parent_->children_ : scene_->roots_;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return 0;
}

// The index is the place the node has afterwards, since it is taken out before it is put back. In
// A B C D, moving A to 2 gives B C A D. Values outside the list are clamped to its ends.
void Node::SetSiblingIndex(int index) {
  if (!parent_ && !scene_) return;
  auto& list = SiblingList();
  const int from = SiblingIndex();
  int to = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  if (from == to) return;
  auto owned = std::move(list[from]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(owned));
  world_->TouchHierarchy();
}

void Node::SetSceneRecursive(Scene* scene) {
  // The world places new and cloned nodes under their parent through here.
  internal::CountHierarchyChange();
  scene_ = scene;
  for (auto& c : children_) c->SetSceneRecursive(scene);
}

bool Node::SetParent(Node* parent, bool worldPositionStays) {
  if (parent == parent_ && (parent || scene_)) return true;
  // Either case would close a loop in the parent chain, and the walks up to the root would never
  // end.
  if (parent == this || (parent && parent->IsChildOf(this))) {
    Log::Error("Cannot move \"" + name_ + "\" under itself or one of its children.");
    return false;
  }
  if (parent && &parent->GetWorld() != world_) {
    Log::Error("Cannot move \"" + name_ + "\" under a node of another world.");
    return false;
  }
  // Read before parent_ changes; afterwards these would give the pose under the new parent.
  const glm::vec3 worldPos = Position();
  const glm::quat worldRot = Rotation();
  const glm::vec3 worldScale = LossyScale();

  std::unique_ptr<Node> self;
  // From the back: a node moved away is most often one of the last ones
  // added (pools hand out and take back their newest), which makes taking it
  // out constant time.
  auto& from = SiblingList();
  for (auto it = from.end(); it != from.begin();) {
    --it;
    if (it->get() == this) {
      self = std::move(*it);
      from.erase(it);
      break;
    }
  }
  Scene* targetScene = parent ? parent->scene_ : scene_;
  parent_ = parent;
  world_->TouchHierarchy();
  // Needed even when the local pose stays as it is. If this node's stamp is 12 and both the old
  // and new parents are lower, the maximum would remain 12 and the matrix made under the old
  // parent would be kept.
  TouchPose();
  internal::CountHierarchyChange();
  if (targetScene != scene_) SetSceneRecursive(targetScene);
  (parent ? parent->children_ : scene_->roots_).push_back(std::move(self));

  if (worldPositionStays) {
    // From here on the setters convert through the new parent, so the node must already be linked
    // to it.
    SetPosition(worldPos);
    SetRotation(worldRot);
    const glm::vec3 ps = parent ? parent->LossyScale() : glm::vec3(1.0f);
    // Divides out the new parent's scale per axis: a world scale of 2 under a parent scale of 4
    // becomes 0.5 locally. An axis where the parent's scale is 0 takes the world value undivided.
    localScale_ = glm::vec3(ps.x != 0 ? worldScale.x / ps.x : worldScale.x, ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                            ps.z != 0 ? worldScale.z / ps.z : worldScale.z);
    TouchPose();
  }
  world_->RefreshActivation(*this);
  return true;
}

// Takes the first child with a matching name at each level and does not go back to try a later one
// of the same name. Inactive children match too. A path ending in a slash, such as "a/", looks for
// a child with an empty name below "a".
Node* Node::Find(const std::string& path) const {
  const Node* current = this;
  std::size_t start = 0;
  while (current && start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const Node* next = nullptr;
    for (const auto& c : current->children_)
      if (c->name_ == part) {
        next = c.get();
        break;
      }
    current = next;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return const_cast<Node*>(current == this ? nullptr : current);
}

glm::vec3 Node::LocalEulerAngles() const { return Math::QuatToEuler(localRotation_); }
void Node::SetLocalEulerAngles(const glm::vec3& d) {
  localRotation_ = Math::EulerToQuat(d);
  TouchPose();
}

// Scaling the rotation's columns and writing the last one gives translation * rotation * scale, so
// a point is scaled first, then turned, then moved.
glm::mat4 Node::LocalMatrix() const {
  glm::mat4 m = glm::mat4_cast(localRotation_);
  m[0] *= localScale_.x;
  m[1] *= localScale_.y;
  m[2] *= localScale_.z;
  m[3] = glm::vec4(localPosition_, 1.0f);
  return m;
}

// The same products as worked out from the root down on every read, kept
// until the stamp along the node and its ancestors moves on.
std::uint64_t Node::RefreshWorldPose() const {
  std::uint64_t stamp = poseStamp_;
  // Refreshing the parent first makes its cached matrix and rotation current before they are used
  // below. With own stamp 7 and parent stamp 9 the result is 9; moving the parent raises it and
  // forces a new product.
  if (parent_) stamp = std::max(stamp, parent_->RefreshWorldPose());
  if (stamp != worldPoseAt_) {
    worldMatrix_ = parent_ ? parent_->worldMatrix_ * LocalMatrix() : LocalMatrix();
    // Multiplied as quaternions rather than taken from the matrix, whose columns also carry scale.
    worldRotation_ = parent_ ? parent_->worldRotation_ * localRotation_ : localRotation_;
    worldPoseAt_ = stamp;
  }
  return stamp;
}

glm::mat4 Node::LocalToWorldMatrix() const {
  RefreshWorldPose();
  return worldMatrix_;
}

glm::mat4 Node::WorldToLocalMatrix() const {
  const std::uint64_t stamp = RefreshWorldPose();
  // The inverse has its own stamp, so it is computed only when asked for and then once per pose.
  if (stamp != worldInverseAt_) {
    worldInverse_ = glm::inverse(worldMatrix_);
    worldInverseAt_ = stamp;
  }
  return worldInverse_;
}

glm::vec3 Node::Position() const {
  return parent_ ? glm::vec3(parent_->LocalToWorldMatrix() * glm::vec4(localPosition_, 1.0f)) : localPosition_;
}

void Node::SetPosition(const glm::vec3& p) {
  localPosition_ = parent_ ? glm::vec3(parent_->WorldToLocalMatrix() * glm::vec4(p, 1.0f)) : p;
  TouchPose();
}

glm::quat Node::Rotation() const {
  if (!parent_) return localRotation_;
  RefreshWorldPose();
  return worldRotation_;
}

void Node::SetRotation(const glm::quat& q) {
  // World rotation is parent * local, so the parent's inverse goes on the left. Normalizing keeps
  // rounding errors from building up.
  localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->Rotation()) * q : q);
  TouchPose();
}

glm::vec3 Node::EulerAngles() const { return Math::QuatToEuler(Rotation()); }
void Node::SetEulerAngles(const glm::vec3& d) { SetRotation(Math::EulerToQuat(d)); }

// A plain product per axis that ignores rotation, so it is only approximate for a turned node
// under an unevenly scaled parent.
glm::vec3 Node::LossyScale() const { return parent_ ? parent_->LossyScale() * localScale_ : localScale_; }

glm::vec3 Node::TransformPoint(const glm::vec3& p) const {
  return glm::vec3(LocalToWorldMatrix() * glm::vec4(p, 1.0f));
}

glm::vec3 Node::InverseTransformPoint(const glm::vec3& p) const {
  return glm::vec3(WorldToLocalMatrix() * glm::vec4(p, 1.0f));
}

// Uses rotation alone: position and scale have no effect and the length of d is kept.
glm::vec3 Node::TransformDirection(const glm::vec3& d) const { return Rotation() * d; }
glm::vec3 Node::Forward() const { return Rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Node::Right() const { return Rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Node::Up() const { return Rotation() * glm::vec3(0, 1, 0); }

void Node::AttachComponent(std::unique_ptr<Component> c) {
  // The raw pointer is taken before the move empties c. The component has its node and its place
  // in the list before the world is told of it.
  Component* raw = c.get();
  raw->node_ = this;
  components_.push_back(std::move(c));
  world_->RegisterComponent(raw);
  world_->SyncComponent(*raw);
}

}  // namespace Mirvel::Engine
