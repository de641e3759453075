// ARPOISceneObjectBehaviour: the scene-object component of a point of
// interest. When its scene is shown it asks the gaze manager to find the
// POIs again and fills its title and content text from the terms KEY.Title
// and KEY.Content, KEY being the node's name after the first "==_" (en
// dashes read as blanks; a name without it gives the name from its third
// character on). An empty title term falls back to the record's arTitle;
// the title shown is stored back as arTitle when the scene hides.
// Owner: the POI's node. Thread rules: main thread only.
#pragma once

#include <string>

#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class CloneMap;
class Text;
}

namespace Mirvel::ARScene {

class ARPOISceneObjectBehaviour : public AbstractSceneObjectBehaviour {
 public:
  Engine::WeakPtr<Engine::Text> poiTitle;
  bool replaceTitleIfTranslationIsEmpty = true;
  float _distanceThreshold = 1.0f;
  float DistanceThreshold() const { return _distanceThreshold; }

  void DownloadContent(OnComplete onComplete, OnProgress onProgress) override;
  void OnAddedToScene() override {}
  void OnSceneActivated() override;
  void OnSceneDeactivated() override;
  // Sets the title and stores it as the record's arTitle.
  void AddTitleToPOI(const std::string& title);

  static std::string TermKeyOf(const std::string& nodeName);

 protected:
  void Awake() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  Engine::WeakPtr<Engine::Text> _contentText;
};

}  // namespace Mirvel::ARScene
