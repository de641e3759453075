/*
 * Builds the answer buttons in Start, keeps the indices of the chosen answers, and checks them
 * against the answer list. A click toggles its index in the selection and the button's switch;
 * with single choice it submits at once, with multiple choice it only enables the submit button.
 * One index serves the answer list, the selection and the container's children, so their order
 * must agree.
 */
#include "content/ContentQuiz.h"

#include <algorithm>

#include "engine/Button.h"
#include "engine/CloneMap.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Content {

// Leaves out the event handlers and the selection, so a copy starts unanswered. The references
// still point at the source's objects until OnCloned maps them.
ContentQuiz::ContentQuiz(const ContentQuiz& other)
    : Engine::Component(other),
      _questionTerm(other._questionTerm),
      _questionTextObject(other._questionTextObject),
      _answerContainer(other._answerContainer),
      _answerButtonPrefab(other._answerButtonPrefab),
      _answerList(other._answerList),
      _submitButton(other._submitButton),
      _multipleSelectableAnswers(other._multipleSelectableAnswers) {}

void ContentQuiz::OnCloned(const Engine::CloneMap& map) {
  _questionTextObject = map.Map(_questionTextObject);
  _answerContainer = map.Map(_answerContainer);
  _answerButtonPrefab = map.Map(_answerButtonPrefab);
  _submitButton = map.Map(_submitButton);
}

std::string ContentQuiz::GetTranslation(const std::string& term) {
  return Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrEmpty(term);
}

void ContentQuiz::Start() {
  if (Engine::Text* question = _questionTextObject.Get()) question->SetText(GetTranslation(_questionTerm));
  Engine::Node* container = _answerContainer.Get();
  Engine::Node* prefab = _answerButtonPrefab.Get();
  if (container && prefab) {
    auto self = Weak<ContentQuiz>();
    for (std::size_t i = 0; i < _answerList.size(); ++i) {
      Engine::Node* button = GetWorld().Instantiate(*prefab, container);
      button->SetLocalPosition(glm::vec3(0.0f));
      button->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
      button->SetLocalScale(glm::vec3(1.0f));
      if (auto* text = button->GetComponentInChildren<Engine::Text>(true))
        text->SetText(GetTranslation(_answerList[i].AnswerTestTerm));
      // The handler keeps the index, not the button, and reaches the quiz through a weak pointer,
      // so a click after the quiz is gone does nothing.
      if (auto* press = button->GetComponentInChildren<Engine::Button>(true))
        Own(press->OnClick().Subscribe([self, i] {
          if (auto* me = self.Get()) me->OnAnswerButtonClicked(static_cast<int>(i));
        }));
      // The prefab may be kept switched off in the template, so the new button is switched on
      // explicitly.
      button->SetActive(true);
    }
  }
  Engine::Button* submit = _submitButton.Get();
  if (!submit) return;
  // Multiple choice starts with nothing selected, so submit is disabled until a click selects
  // something. Single choice submits from the answer click and hides the button.
  if (_multipleSelectableAnswers) {
    submit->SetInteractable(false);
    auto self = Weak<ContentQuiz>();
    Own(submit->OnClick().Subscribe([self] {
      if (auto* me = self.Get()) me->SubmitAnswer();
    }));
  } else {
    submit->GetNode().SetActive(false);
  }
}

// Answer i is taken to be child i of the container, so no other child may stand before the
// buttons. A missing container or an index out of range gives null.
Engine::Node* ContentQuiz::Answer(int index) const {
  Engine::Node* container = _answerContainer.Get();
  if (!container || index < 0 || static_cast<std::size_t>(index) >= container->ChildCount()) return nullptr;
  return container->Child(static_cast<std::size_t>(index));
}

IContentSwitch* ContentQuiz::SwitchOf(int index) const {
  Engine::Node* answer = Answer(index);
  return answer ? answer->GetComponentInChildren<IContentSwitch>(true) : nullptr;
}

void ContentQuiz::OnAnswerButtonClicked(int index) {
  // Indices enter the selection only past this check, which SubmitAnswer relies on when it indexes
  // the list without one; the list must not shrink while answers are selected.
  if (index < 0 || static_cast<std::size_t>(index) >= _answerList.size()) return;
  IContentSwitch* shown = SwitchOf(index);
  const auto at = std::find(_selectedAnswers.begin(), _selectedAnswers.end(), index);
  // With 0 and 2 selected, a click on 0 leaves only 2. The selection changes even when the button
  // has no switch to show it.
  if (at != _selectedAnswers.end()) {
    _selectedAnswers.erase(at);
    if (shown) shown->SwitchOff();
  } else {
    _selectedAnswers.push_back(index);
    if (shown) shown->SwitchOn();
  }
  if (!_multipleSelectableAnswers)
    SubmitAnswer();
  else if (Engine::Button* submit = _submitButton.Get())
    submit->SetInteractable(!_selectedAnswers.empty());
}

void ContentQuiz::SubmitAnswer() {
  // Also reached with single choice when a click has just deselected the only answer; nothing is
  // reported then.
  if (_selectedAnswers.empty()) return;
  for (int index : _selectedAnswers)
    if (!_answerList[static_cast<std::size_t>(index)].isCorrect) {
      // The first wrong answer ends the check, so one submission raises a single event however
      // many are wrong.
      OnWrongAnswer.Raise(false);
      return;
    }
  OnCorrectAnswer.Raise(true);
}

void ContentQuiz::DisableAllAnswerButtons() {
  Engine::Node* container = _answerContainer.Get();
  if (!container) return;
  for (std::size_t i = 0; i < container->ChildCount(); ++i)
    if (auto* button = container->Child(i)->GetComponentInChildren<Engine::Button>(true)) button->SetInteractable(false);
}

void ContentQuiz::ResetQuiz() {
  // The switches are turned off before the list is cleared, because the list tells which ones are
  // on.
  for (int index : _selectedAnswers)
    if (IContentSwitch* shown = SwitchOf(index)) shown->SwitchOff();
  _selectedAnswers.clear();
  if (Engine::Button* submit = _submitButton.Get()) submit->SetInteractable(false);
}

}  // namespace Mirvel::Content
