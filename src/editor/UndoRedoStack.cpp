/*
 * Keeps the editor's undo and redo history and passes its steps on to the other devices of a tour.
 * A step travels from Record to the undo stack, and from there back and forth between the two
 * stacks, with Changed raised and the sender called after each move. The controller plugs its own
 * sender into the stack on awakening, so the stack itself knows nothing of the channel. The
 * controller's counts are copies fed by the stack's event, not a second source of truth.
 */
#include "editor/UndoRedoStack.h"

#include "data/Access.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "editor/ObjectManipulation.h"
#include "editor/UndoActions.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "multiuser/MultipeerManager.h"

namespace Mirvel::Editor {

namespace {
using Multiuser::TourCommandType;

// Steps that are no EditAction count as ungrouped, so they move alone.
int GroupOf(const UndoRedoStack::Step& step) {
  const auto* edit = dynamic_cast<const EditAction*>(step.get());
  return edit ? edit->GroupedSteps() : 0;
}

bool CanEdit() {
  auto persona = Data::UserManager::CurrentPersona();
  return persona && persona->Can(Data::Access::EditTools);
}
}  // namespace

void UndoRedoStack::Push(std::deque<Step>& stack, Step step) {
  stack.push_back(std::move(step));
  while (stack.size() > kMaxSteps) stack.pop_front();
}

void UndoRedoStack::Changed() {
  onStackValueChanged.Raise(static_cast<std::int32_t>(_Undo.size()), static_cast<std::int32_t>(_Redo.size()));
}

// A new step clears the redo stack, because the undone steps no longer follow from the present
// state.
void UndoRedoStack::Record(Step action) {
  if (disableRecordingUndo || !action) return;
  Push(_Undo, action);
  _Redo.clear();
  Changed();
  if (send) send(TourCommandType::syncDoCommand, action);
}

void UndoRedoStack::Undo() {
  if (_Undo.empty()) return;
  Step action = std::move(_Undo.back());
  // The step must leave the stack before the loop below, since each nested Undo takes whatever is
  // on top then.
  _Undo.pop_back();
  action->Undo();
  // The group's steps land below this one on the redo stack.
  for (int i = GroupOf(action); i > 0 && !_Undo.empty(); --i) Undo();
  Push(_Redo, action);
  Changed();
  if (send) send(TourCommandType::syncUndoCommand, action);
}

void UndoRedoStack::Redo() {
  if (_Redo.empty()) return;
  Step action = std::move(_Redo.back());
  _Redo.pop_back();
  action->Redo();
  // Undo left the group reversed, so this restores the old order: undo [a, b, G] with a group of 2
  // becomes redo [b, a, G], and redoing it gives [a, b, G] again.
  for (int i = GroupOf(action); i > 0 && !_Redo.empty(); --i) Redo();
  Push(_Undo, action);
  Changed();
  if (send) send(TourCommandType::syncDoCommand, action);
}

void UndoRedoStack::Reset() {
  _Undo.clear();
  _Redo.clear();
  onStackValueChanged.Raise(0, 0);
}

// The flag is no counter: the end of an inner pause resumes recording for an outer one too, so
// don't nest them.
RecordingPause::RecordingPause(UndoRedoStack* stack) : stack_(stack) {
  if (stack_) stack_->disableRecordingUndo = true;
}
RecordingPause::~RecordingPause() {
  if (stack_) stack_->disableRecordingUndo = false;
}

void UndoRedoController::OnAwake() {
  InstallUndoActionReader(GetWorld());
  auto self = Weak<UndoRedoController>();
  undoRedoStack.send = [self](TourCommandType type, const UndoRedoStack::Step& step) {
    if (UndoRedoController* me = self.Get()) me->SendStep(type, step);
  };
}

void UndoRedoController::OnEnable() {
  // The token check keeps a second enabling from subscribing twice.
  if (!CanEdit() || countsToken_.IsSet()) return;
  countsToken_ = undoRedoStack.onStackValueChanged.Subscribe([this](std::int32_t undo, std::int32_t redo) {
    undoCount = undo;
    redoCount = redo;
  });
}

void UndoRedoController::OnDisable() { undoRedoStack.onStackValueChanged.Unsubscribe(countsToken_); }

void UndoRedoController::Start() {
  if (Location::ContentManager* content = contentManager.Get(); content && !sceneSubscribed_) {
    sceneSubscribed_ = true;
    // Undo never reaches into another scene.
    Listen(content->OnCurrentSceneChanged, [this] { undoRedoStack.Reset(); });
  }
}

void UndoRedoController::SendStep(TourCommandType type, const UndoRedoStack::Step& step) {
  Multiuser::MultipeerManager* channel = multipeerManager.Get();
  if (!channel || !step || !CanEdit()) return;
  Multiuser::TourCommandParam param;
  param.undoActionParam = step;
  channel->SendSyncedCommand(type, param, kSendDelaySeconds, true, "", true);
}

void UndoRedoController::OnUndoButton() {
  ObjectManipulation* manipulation = objectManipulation.Get();
  // Discarding returns before the history is touched, so the button press costs no recorded step.
  if (manipulation && manipulation->IsCarryingFreshObject()) {
    manipulation->DiscardPickedupObject();
    return;
  }
  undoRedoStack.Undo();
  if (manipulation) manipulation->SaveChangesToObjectRecord();
}

void UndoRedoController::OnRedoButton() {
  undoRedoStack.Redo();
  if (ObjectManipulation* manipulation = objectManipulation.Get()) manipulation->SaveChangesToObjectRecord();
}

}  // namespace Mirvel::Editor
