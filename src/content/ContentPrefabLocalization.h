// ContentPrefabLocalization: switches groups of a content template's nodes
// so that only the current language's group is on (no fallback: with no
// entry for the language every listed node is off). Follows the language
// from its start until it is destroyed.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class CloneMap;
class Node;
}  // namespace Mirvel::Engine

namespace Mirvel::Content {

struct ContentPrefabLocalizationEntry {
  std::string languageCode;
  std::vector<Engine::WeakPtr<Engine::Node>> prefabs;
};

class ContentPrefabLocalization : public Engine::Component {
 public:
  ContentPrefabLocalization() = default;
  ContentPrefabLocalization(const ContentPrefabLocalization& other)
      : Engine::Component(other), localizedContent(other.localizedContent) {}

  std::vector<ContentPrefabLocalizationEntry> localizedContent;

  void OnLocalizeEvent();

 protected:
  void Start() override;
  void OnCloned(const Engine::CloneMap& map) override;
};

}  // namespace Mirvel::Content
