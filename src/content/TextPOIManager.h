// TextPOIManager: an authoring component that turns lists of titles into
// point-of-interest content: text panels, audio stations, video stations and
// image panels. Each command instantiates its template once per title as a
// new top-level node, names it after the title (folded: umlauts spelt out,
// blanks, quotes, slashes and parentheses dropped; an area prefix for three
// kinds) and fills titles, pictures or language-dependent clips. Nothing in
// the running app calls it.
//
// A paired list shorter than its title list is an author's slip: the command
// makes only as many nodes as both lists hold and logs the mismatch. A
// template without the parts a command fills is left unfilled.
// Owner: its node while content is built. Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/World.h"

namespace Mirvel::Engine {
class Node;
class Texture2D;
struct VideoClip;
}  // namespace Mirvel::Engine

namespace Mirvel::Content {

class TextPOIManager : public Engine::Component {
 public:
  TextPOIManager() = default;
  TextPOIManager(const TextPOIManager& other) = default;

  std::vector<std::string> titles4;
  Engine::Template textPrefab;
  std::vector<std::string> audioTitle;
  std::vector<std::shared_ptr<const Engine::VideoClip>> videoForAudioTitles;
  Engine::Template audioPrefab;
  std::vector<std::string> videoTitle;
  std::vector<std::shared_ptr<const Engine::VideoClip>> videoClips;
  Engine::Template videoPrefab;
  std::vector<std::string> imageTitle;
  std::vector<std::shared_ptr<Engine::Texture2D>> images;
  Engine::Template imagePrefab;
  // Carried as data only.
  std::vector<std::string> content, title;
  std::vector<bool> textPOIHasLine;
  std::vector<std::string> titles2, contents2;
  std::vector<std::string> titles3;
  std::vector<bool> textPOIHasLine3;

  // Each returns the nodes it made, in title order.
  std::vector<Engine::Node*> CreateTextPrefabs();
  std::vector<Engine::Node*> CreateAudioPrefabs();
  std::vector<Engine::Node*> CreateVideoPrefabs();
  std::vector<Engine::Node*> CreateImagePrefabs();

  static std::string WithoutUmlaute(const std::string& text);
  static std::string WithoutSpaces(const std::string& text);

 private:
  Engine::Node* Make(const Engine::Template& templ, const std::string& name);
  std::vector<Engine::Node*> CreateClipPrefabs(const char* what, const std::vector<std::string>& titles,
                                               const std::vector<std::shared_ptr<const Engine::VideoClip>>& clips,
                                               const Engine::Template& templ, const std::string& prefix);
};

}  // namespace Mirvel::Content
