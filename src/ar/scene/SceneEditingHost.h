// ISceneEditingHost: what the scene editing hooks (ARSceneManager's pick-up,
// drop and placement) need of the in-app editor: object manipulation's hold
// and selection, the undo history's recording switch and its create step,
// the content screen, the panel's rows and the device's location. The
// editor registers it per world when it is assembled; without one nothing is
// selected or recorded, a discard destroys the held node, and a scene's geo
// position is left as it is.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <optional>

#include "data/GeoLocation.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class SceneObjectRecord;
}
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class ISceneEditingHost {
 public:
  virtual ~ISceneEditingHost() = default;
  // Drops and deselects what is held, saving the record when asked.
  virtual void DropAndDeselect(bool save) = 0;
  // Selects `node` as an object and enters the pick-up state (which records
  // a pick-up step with its pose before it moves).
  virtual void SelectAndHold(Engine::Node& node) = 0;
  virtual bool IsHolding() const = 0;
  virtual void EndHolding() = 0;
  // Throws the held node away without an undo step; the node is gone after.
  virtual void DiscardPickedupObject() = 0;
  virtual void SetUndoRecording(bool on) = 0;
  virtual void RecordObjectCreate(const std::shared_ptr<Data::SceneObjectRecord>& record) = 0;
  virtual void CloseContentScreen() = 0;
  virtual void MarkDataChanged() = 0;
  virtual void RefreshPanelRows() = 0;
  virtual std::optional<Data::GeoLocation> CurrentLocation() const = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<ISceneEditingHost> host);
  static ISceneEditingHost* Registered(Engine::World& world);
};

}  // namespace Mirvel::ARScene
