/*
 * Init finds the document and sets the scale mode; SetScaling then writes the scale to its panel
 * settings. Both skip a missing document or missing settings.
 */
#include "ui/OrientationUIDocumentScaler.h"

#include "engine/Node.h"

namespace Mirvel::UI {

void OrientationUIDocumentScaler::Init() {
  auto* found = GetNode().GetComponent<Engine::UIDocument>();
  _uiDocument = found ? found->Weak<Engine::UIDocument>() : Engine::WeakPtr<Engine::UIDocument>();
  if (found && found->panelSettings)
    found->panelSettings->scaleMode = Engine::PanelSettings::ScaleMode::ConstantPixelSize;
}

bool OrientationUIDocumentScaler::TestScaleElement() {
  // Checked afresh on each call, since the document may go or lose its panel settings after Init.
  const Engine::UIDocument* document = _uiDocument.Get();
  return document && document->panelSettings;
}

void OrientationUIDocumentScaler::SetScaling(float value) {
  if (Engine::UIDocument* document = _uiDocument.Get())
    if (document->panelSettings) document->panelSettings->scale = value;
}

}  // namespace Mirvel::UI
