// Node: one object of a scene: a name, tag and layer, an own and an
// effective active flag, a parent and ordered children, a local pose
// (position, rotation, scale) and components.
//
// Nodes are owned by their parent, or by their scene when they are roots;
// create them with World::CreateNode. Destroy takes effect at the end of the
// frame; DestroyImmediate at once. Ids are never reused. Keep Weak() handles,
// never raw pointers, beyond the current call.
//
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {

class Scene;
class World;

using NodeId = std::uint64_t;

class Node {
 public:
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  NodeId Id() const { return id_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(const std::string& tag) const { return tag_ == tag; }
  int Layer() const { return layer_; }
  // Layers are 0..31; other values are refused with a log line.
  void SetLayer(int layer);

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  World& GetWorld() const { return *world_; }
  Scene* GetScene() const { return scene_; }
  Node* Parent() const { return parent_; }
  Node* Root();
  std::size_t ChildCount() const { return children_.size(); }
  Node* Child(std::size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
  std::vector<Node*> Children() const;
  // Moves the node under `parent` (nullptr: a root of the parent's scene, or of
  // its own scene). With worldPositionStays the world pose is kept.
  // Refused (with a log line) when parent is the node itself or one of its descendants.
  bool SetParent(Node* parent, bool worldPositionStays = true);
  bool IsChildOf(const Node* ancestor) const;
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling() { SetSiblingIndex(static_cast<int>(SiblingCount()) - 1); }
  // Child path "a/b/c" below this node, by names.
  Node* Find(const std::string& path) const;
  bool IsDestroying() const { return destroying_; }

  // Pose. Rotations are quaternions; Euler angles are degrees in 0..360.
  const glm::vec3& LocalPosition() const { return localPosition_; }
  void SetLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    TouchPose();
  }
  const glm::quat& LocalRotation() const { return localRotation_; }
  void SetLocalRotation(const glm::quat& q) {
    localRotation_ = glm::normalize(q);
    TouchPose();
  }
  const glm::vec3& LocalScale() const { return localScale_; }
  void SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    TouchPose();
  }
  glm::vec3 LocalEulerAngles() const;
  void SetLocalEulerAngles(const glm::vec3& degrees);
  glm::vec3 Position() const;
  void SetPosition(const glm::vec3& p);
  glm::quat Rotation() const;
  void SetRotation(const glm::quat& q);
  glm::vec3 EulerAngles() const;
  void SetEulerAngles(const glm::vec3& degrees);
  glm::vec3 LossyScale() const;
  glm::mat4 LocalMatrix() const;
  glm::mat4 LocalToWorldMatrix() const;
  glm::mat4 WorldToLocalMatrix() const;
  glm::vec3 TransformPoint(const glm::vec3& p) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
  glm::vec3 TransformDirection(const glm::vec3& d) const;
  glm::vec3 Forward() const;
  glm::vec3 Right() const;
  glm::vec3 Up() const;
  // A stamp that every change of the local pose or of the parent raises to a
  // value no node had before (one counter for all nodes). The highest stamp
  // along the node and its ancestors therefore changes whenever the world
  // pose may have: keep it with a value derived from the world pose and
  // recompute only when it moved on.
  std::uint64_t PoseStamp() const { return poseStamp_; }
  std::uint64_t WorldPoseStamp() const;

  // Components.
  template <class T, class... Args>
  T* AddComponent(Args&&... args);
  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  // This node first, then its descendants depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  // This node first, then its ancestors.
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const;
  std::size_t ComponentCount() const { return components_.size(); }
  Component* ComponentAt(std::size_t i) const { return i < components_.size() ? components_[i].get() : nullptr; }

  const WeakAnchor& Anchor() const { return anchor_; }
  WeakPtr<Node> Weak() { return MakeWeak(this); }

 private:
  friend class World;
  friend class Scene;
  friend class Component;

  Node(World& world, NodeId id, std::string name);
  std::size_t SiblingCount() const;
  void TouchPose();
  std::vector<std::unique_ptr<Node>>& SiblingList();
  void AttachComponent(std::unique_ptr<Component> c);
  void SetSceneRecursive(Scene* scene);
  template <class T>
  static void CollectInChildren(const Node& n, bool includeInactive, std::vector<T*>& out, bool firstOnly);

  World* world_;
  NodeId id_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroying_ = false;
  Scene* scene_ = nullptr;
  Node* parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale_{1.0f};
  std::uint64_t poseStamp_ = 0;
  // The world pose as last worked out, with the world pose stamp it was
  // worked out at (0: not yet). Reads of an unchanged pose then cost a walk
  // of the stamps instead of a product of every ancestor's matrix; the
  // values are the ones that product gives.
  std::uint64_t RefreshWorldPose() const;
  mutable std::uint64_t worldPoseAt_ = 0;
  mutable std::uint64_t worldInverseAt_ = 0;
  mutable glm::mat4 worldMatrix_{1.0f};
  mutable glm::mat4 worldInverse_{1.0f};
  mutable glm::quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  WeakAnchor anchor_;
};

template <class T, class... Args>
T* Node::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component subclass");
  auto owned = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = owned.get();
  if constexpr (std::is_copy_constructible_v<T>) {
    static_cast<Component*>(raw)->clone_ = [](const Component& c) -> Component* {
      return new T(static_cast<const T&>(c));
    };
  }
  AttachComponent(std::move(owned));
  return raw;
}

template <class T>
T* Node::GetComponent() const {
  for (const auto& c : components_)
    if (!c->destroyed_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> Node::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_)
    if (!c->destroyed_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <class T>
void Node::CollectInChildren(const Node& n, bool includeInactive, std::vector<T*>& out, bool firstOnly) {
  if (!includeInactive && !n.activeInHierarchy_) return;
  for (const auto& c : n.components_) {
    if (c->destroyed_) continue;
    if (auto* t = dynamic_cast<T*>(c.get())) {
      out.push_back(t);
      if (firstOnly) return;
    }
  }
  for (const auto& child : n.children_) {
    CollectInChildren<T>(*child, includeInactive, out, firstOnly);
    if (firstOnly && !out.empty()) return;
  }
}

template <class T>
T* Node::GetComponentInChildren(bool includeInactive) const {
  std::vector<T*> out;
  CollectInChildren<T>(*this, includeInactive, out, true);
  return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> Node::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  CollectInChildren<T>(*this, includeInactive, out, false);
  return out;
}

template <class T>
T* Node::GetComponentInParent(bool includeInactive) const {
  for (const Node* n = this; n; n = n->parent_) {
    if (!includeInactive && !n->activeInHierarchy_) continue;
    if (T* t = n->GetComponent<T>()) return t;
  }
  return nullptr;
}

}  // namespace Mirvel::Engine
