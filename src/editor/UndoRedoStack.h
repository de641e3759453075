// UndoRedoStack: the edit history: steps that can be undone and steps that
// can be redone, each stack capped at kMaxSteps (the oldest step falls
// off). Record pushes a step (emptying the redo stack), Undo and Redo move
// the top step across after running it; a grouped step (a preset's last
// property) takes its group's steps below it along, each moved and sent on
// its own. Every recorded or redone step is sent to the guided tour's other
// devices as syncDoCommand, every undone one as syncUndoCommand (0.6 s
// ahead, not run here, to all, reliably), and only from a persona with the
// edit-tools right. The counts callback follows every change.
//
// UndoRedoController: the single-instance component that owns the history,
// the undo and redo buttons, and the collaborators the steps act on.
// Received steps run through Redo/Undo of the action itself and never touch
// this history.
// Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "frame/Singleton.h"
#include "multiuser/TourCommandType.h"

namespace Mirvel::Location {
class ContentManager;
}
namespace Mirvel::Multiuser {
class MultipeerManager;
class UndoAction;
}  // namespace Mirvel::Multiuser

namespace Mirvel::Editor {

class CameraAdjustmentController;
class ObjectManipulation;

class UndoRedoStack {
 public:
  static constexpr std::size_t kMaxSteps = 100;
  using Step = std::shared_ptr<Multiuser::UndoAction>;
  using Sender = std::function<void(Multiuser::TourCommandType type, const Step& step)>;

  // The top is the back.
  std::deque<Step> _Redo;
  std::deque<Step> _Undo;
  Engine::Event<std::int32_t, std::int32_t> onStackValueChanged;  // (undo count, redo count)
  bool disableRecordingUndo = false;
  Sender send;  // none: nothing leaves

  void Record(Step action);
  void Undo();
  void Redo();
  void Reset();

 private:
  void Changed();
  static void Push(std::deque<Step>& stack, Step step);
};

// Suspends recording for one step: set before it, cleared after it.
class RecordingPause {
 public:
  explicit RecordingPause(UndoRedoStack* stack);
  ~RecordingPause();
  RecordingPause(const RecordingPause&) = delete;
  RecordingPause& operator=(const RecordingPause&) = delete;

 private:
  UndoRedoStack* stack_;
};

class UndoRedoController : public Helpers::Singleton<UndoRedoController> {
 public:
  static constexpr float kSendDelaySeconds = 0.6f;

  // ---- set by the scene builder ----
  Engine::WeakPtr<ObjectManipulation> objectManipulation;
  Engine::WeakPtr<CameraAdjustmentController> cameraAdjustmentController;
  Engine::WeakPtr<Location::ContentManager> contentManager;  // a scene change empties the history
  Engine::WeakPtr<Multiuser::MultipeerManager> multipeerManager;  // none: steps stay on this device

  UndoRedoStack undoRedoStack;
  std::int32_t redoCount = 0;
  std::int32_t undoCount = 0;
  // Raised by a step that changed something on this device, with what it did
  // ("object 12 at p: ...", "camera ca_brightness 70.0").
  Engine::Event<const std::string&> OnStepApplied;

  // Undo, except that a freshly added object being carried is thrown away instead.
  void OnUndoButton();
  void OnRedoButton();

 protected:
  void OnAwake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

 private:
  void SendStep(Multiuser::TourCommandType type, const UndoRedoStack::Step& step);
  Engine::EventToken countsToken_;
  bool sceneSubscribed_ = false;
};

}  // namespace Mirvel::Editor
