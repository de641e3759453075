// QTVSignageManager: the authoring command "Create Signs". For each title,
// in list order, it makes a copy of the sign template named
// "Sign_NEW" + the running number as three digits + "_" + the title with
// umlauts spelled out and blanks, quotes, "/", brackets, "-" and line breaks
// removed (the sign's term key then reads "<name>.Title"), and writes the
// title into every "Title" text below the copy.
// Owner: authoring content (a node holding the table of titles).
// Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::ARScene {

class QTVSignageManager : public Engine::Component {
 public:
  static constexpr const char* kCommand = "Create Signs";
  std::vector<std::string> titles;
  Engine::WeakPtr<Engine::Node> signPrefab;

  // The new signs, under `parent` (nullptr: the top level); none without a
  // template.
  std::vector<Engine::Node*> CreateSigns(Engine::Node* parent = nullptr);

  static std::string WithoutUmlaute(std::string text);
  static std::string WithoutSpaces(std::string text);
  // The node name of the n-th sign (n from 1).
  static std::string SignName(int n, const std::string& title);
};

}  // namespace Mirvel::ARScene
