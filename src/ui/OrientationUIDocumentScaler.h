// OrientationUIDocumentScaler: an orientation scaler for a document-style UI:
// it switches the document's panel settings to constant pixel size and sets
// their scale. Panel settings are shared, so every document using the same
// settings changes with it. A document without panel settings is not scaled.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/UIDocument.h"
#include "engine/WeakPtr.h"
#include "ui/AbstractOrientationScaler.h"

namespace Mirvel::UI {

class OrientationUIDocumentScaler : public AbstractOrientationScaler {
 public:
  void Init() override;
  bool TestScaleElement() override;
  void SetScaling(float value) override;

 private:
  Engine::WeakPtr<Engine::UIDocument> _uiDocument;
};

}  // namespace Mirvel::UI
