// ContentQuiz: a kit component that builds a localized single- or
// multiple-choice question from its answers (one button per answer, made
// from `_answerButtonPrefab` under `_answerContainer`) and reports right
// (OnCorrectAnswer, true) or wrong (OnWrongAnswer, false). An answer
// button's selection shows through the first IContentSwitch in its
// subtree, when there is one.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Button;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::Content {

// An on/off switch an answer button may carry (the shared switch is one).
class IContentSwitch {
 public:
  virtual ~IContentSwitch() = default;
  virtual void SwitchOn() = 0;
  virtual void SwitchOff() = 0;
};

struct AnswserInfo {
  std::string AnswerTestTerm;
  bool isCorrect = false;
};

class ContentQuiz : public Engine::Component {
 public:
  ContentQuiz() = default;
  ContentQuiz(const ContentQuiz& other);

  std::string _questionTerm;
  Engine::WeakPtr<Engine::Text> _questionTextObject;
  Engine::WeakPtr<Engine::Node> _answerContainer;
  Engine::WeakPtr<Engine::Node> _answerButtonPrefab;
  std::vector<AnswserInfo> _answerList;
  Engine::WeakPtr<Engine::Button> _submitButton;
  bool _multipleSelectableAnswers = false;
  InteractivePrefabBoolEvent OnCorrectAnswer;
  InteractivePrefabBoolEvent OnWrongAnswer;

  void OnAnswerButtonClicked(int index);
  void SubmitAnswer();
  void DisableAllAnswerButtons();
  void ResetQuiz();
  const std::vector<int>& SelectedAnswers() const { return _selectedAnswers; }

 protected:
  void Start() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  std::string GetTranslation(const std::string& term);
  IContentSwitch* SwitchOf(int index) const;
  Engine::Node* Answer(int index) const;

  std::vector<int> _selectedAnswers;
};

}  // namespace Mirvel::Content
