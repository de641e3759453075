// SplashscreenController: the start scene's behaviour: puts the splash above
// every canvas, fades it in, refreshes the terms from the shared spreadsheet,
// loads the main scene behind it with activation held until 0.89, waits for
// the app to reach the map state, fades out, shows the point-of-interest
// panel unless onboarding shows, and unloads its own scene.
//
// The wait for the map state is bounded (mapStateTimeoutSeconds) and skipped
// in the flow without a map, which never enters that state.
// Owner: the start scene. Thread rules: main thread only.
#pragma once

#include "engine/CanvasGroup.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/Routine.h"

namespace Mirvel::App {

class SplashscreenController : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::CanvasGroup> canvasGroup;  // set in the scene; its node holds the splash canvas
  Engine::WeakPtr<Engine::Node> background;          // the background image, or none
  float timeDelayInSeconds = 5.0f;
  bool fadeIn = true;
  // Longest wait for the map state before the splash goes anyway.
  float mapStateTimeoutSeconds = 30.0f;

  bool LoadStarted() const { return loadStarted_; }
  // The background image's texture rectangle x (moved on phones).
  float backgroundUvX = 0.0f;

 protected:
  void Awake() override;
  void Start() override;

 private:
  Engine::Routine LoadRoutine();
  void StartLoad();
  void OnFadedOut();

  bool loadStarted_ = false;
  Engine::EventToken termToken_;
};

}  // namespace Mirvel::App
