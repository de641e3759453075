// ContentGetTransform: finds nodes for other content components: the AR
// camera, an active node by name or the first active one by tag in the
// loaded scenes, each found node raised on OnTransformFound. Enabling runs
// the searches its switches choose (so up to three reports).
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <string>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"

namespace Mirvel::Content {

class ContentGetTransform : public Engine::Component {
 public:
  ContentGetTransform() = default;
  ContentGetTransform(const ContentGetTransform& other);

  bool searchOnEnable = true;
  bool searchARCamera = false;
  bool searchByName = false;
  std::string transformName;
  bool searchByTag = false;
  std::string transformTag;
  InteractivePrefabEvent OnTransformFound;

  // Each returns the node found, or none (then nothing is raised).
  Engine::Node* GetCameraTransform();
  Engine::Node* GetTransformByName(const std::string& name);
  Engine::Node* GetTransformByTag(const std::string& tag);
  void SetName(const std::string& text) { transformName = text; }
  void SetTag(const std::string& text) { transformTag = text; }

 protected:
  void OnEnable() override;

 private:
  Engine::Node* Found(Engine::Node* node);
};

}  // namespace Mirvel::Content
