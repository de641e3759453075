/*
 * CreateSigns makes one sign per title from the prefab, names it with a running number and a
 * simplified title, and writes the unchanged title into its title texts.
 */
#include "ar/scene/QTVSignageManager.h"

#include <cstdio>
#include <utility>

#include "ar/scene/RoomTrackingBehaviour.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"

namespace Mirvel::ARScene {

namespace {
// `what` must not be empty, or the search could match forever. Resuming behind the inserted text
// keeps a replacement from being replaced again.
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}
}  // namespace

std::string QTVSignageManager::WithoutUmlaute(std::string text) {
  for (const auto& [umlaut, spelled] :
       {std::pair{"ü", "ue"}, {"Ü", "Ue"}, {"ä", "ae"}, {"Ä", "Ae"}, {"ö", "oe"}, {"Ö", "Oe"}})
    text = ReplaceAll(std::move(text), umlaut, spelled);
  return text;
}

std::string QTVSignageManager::WithoutSpaces(std::string text) {
  for (const char* gone : {" ", "„", "“", "/", "(", ")", "-", "\r", "\n"}) text = ReplaceAll(std::move(text), gone, "");
  return text;
}

// Number 7 with "Grüner Saal" gives "Sign_NEW007_GruenerSaal"; numbers from 1000 on simply grow
// wider.
std::string QTVSignageManager::SignName(int n, const std::string& title) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", n);
  return "Sign_NEW" + std::string(number) + "_" + WithoutSpaces(WithoutUmlaute(title));
}

// Without a prefab the result is empty. Otherwise it follows the order of the titles, numbered
// from 1.
std::vector<Engine::Node*> QTVSignageManager::CreateSigns(Engine::Node* parent) {
  std::vector<Engine::Node*> made;
  const Engine::Node* prefab = signPrefab.Get();
  if (!prefab) return made;
  int n = 0;
  for (const std::string& title : titles) {
    Engine::Node* sign = GetWorld().Instantiate(*prefab, parent);
    sign->SetName(SignName(++n, title));
    for (Engine::Text* text : sign->GetComponentsInChildren<Engine::Text>(true))
      if (text->GetNode().Name() == RoomTrackingBehaviour::cTitle) text->SetText(title);
    made.push_back(sign);
  }
  return made;
}

}  // namespace Mirvel::ARScene
