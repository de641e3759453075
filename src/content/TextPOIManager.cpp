/*
 * Turns lists of titles and media into named nodes: a command walks its titles, has Make
 * instantiate and name a node, then writes text, pictures or clips into that node's children.
 * Audio and video share CreateClipPrefabs and differ just in lists, template and prefix. Position
 * is the sole link between a title and its clip or picture, so paired lists must keep the same
 * order. Earlier results are not remembered: running a command twice makes a second set.
 */
#include "content/TextPOIManager.h"

#include <algorithm>
#include <utility>

#include "content/ContentLocalization.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "frame/Logger.h"

namespace Mirvel::Content {

namespace {

// The search resumes behind the inserted text, so a replacement containing `from` is not replaced
// again. `from` must not be empty: an empty string is found at every position and the loop would
// not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// "Über (Alt)" becomes "UeberAlt". Titles that differ just in dropped characters, such as "A B"
// and "AB", give the same name.
std::string Fold(const std::string& title) { return TextPOIManager::WithoutSpaces(TextPOIManager::WithoutUmlaute(title)); }

// How many entries a command can use; a mismatch is logged.
std::size_t Paired(const char* what, std::size_t titles, std::size_t paired) {
  // Only a shortage is logged: 3 titles with 2 clips make 2 nodes, while 2 titles with 3 clips
  // leave the last clip unused without a message.
  if (paired < titles)
    General::Logger::LogToUI(General::Logger::LogType::Logic,
                             std::string(what) + ": " + std::to_string(titles) + " titles but " +
                                 std::to_string(paired) + " entries to pair; making " + std::to_string(paired));
  return std::min(titles, paired);
}

void FillTitles(Engine::Node& node, const std::string& title) {
  for (Engine::Text* text : node.GetComponentsInChildren<Engine::Text>(true))
    if (text->GetNode().Name() == "Title") text->SetText("<size=30>" + title + "</size>");
}

}  // namespace

std::string TextPOIManager::WithoutUmlaute(const std::string& text) {
  std::string out = text;
  for (const auto& [from, to] : std::initializer_list<std::pair<const char*, const char*>>{
           {"\xC3\xBC", "ue"}, {"\xC3\x9C", "Ue"}, {"\xC3\xA4", "ae"}, {"\xC3\x84", "Ae"}, {"\xC3\xB6", "oe"}, {"\xC3\x96", "Oe"}})
    out = ReplaceAll(std::move(out), from, to);
  return out;
}

std::string TextPOIManager::WithoutSpaces(const std::string& text) {
  std::string out = text;
  for (const char* gone : {" ", "\xE2\x80\x9E", "\xE2\x80\x9C", "/", "(", ")"}) out = ReplaceAll(std::move(out), gone, "");
  return out;
}

Engine::Node* TextPOIManager::Make(const Engine::Template& templ, const std::string& name) {
  if (!templ.build) return nullptr;
  Engine::Node* node = GetWorld().Instantiate(templ, nullptr);
  if (node) node->SetName(name);
  return node;
}

std::vector<Engine::Node*> TextPOIManager::CreateTextPrefabs() {
  std::vector<Engine::Node*> made;
  for (const std::string& t : titles4)
    if (Engine::Node* node = Make(textPrefab, "K13_" + Fold(t))) {
      FillTitles(*node, t);
      made.push_back(node);
    }
  return made;
}

std::vector<Engine::Node*> TextPOIManager::CreateClipPrefabs(
    const char* what, const std::vector<std::string>& titles,
    const std::vector<std::shared_ptr<const Engine::VideoClip>>& clips, const Engine::Template& templ,
    const std::string& prefix) {
  std::vector<Engine::Node*> made;
  const std::size_t count = Paired(what, titles.size(), clips.size());
  for (std::size_t i = 0; i < count; ++i) {
    Engine::Node* node = Make(templ, prefix + Fold(titles[i]));
    // A node that could not be made is skipped, so the result can be shorter than count and its
    // indexes need not match those of titles.
    if (!node) continue;
    // Only the first text found gets the title; further ones keep the template's text.
    for (Engine::Text* text : node->GetComponentsInChildren<Engine::Text>(false)) {
      text->SetText(titles[i]);
      break;
    }
    // All language entries get this one clip, shared by pointer.
    if (auto* localized = node->GetComponentInChildren<ContentLocalization>(true))
      for (ContentLocalizationData& entry : localized->localizedContent) entry.videoClip = clips[i];
    made.push_back(node);
  }
  return made;
}

std::vector<Engine::Node*> TextPOIManager::CreateAudioPrefabs() {
  return CreateClipPrefabs("CreateAudioPrefabs", audioTitle, videoForAudioTitles, audioPrefab, "W6_");
}

std::vector<Engine::Node*> TextPOIManager::CreateVideoPrefabs() {
  return CreateClipPrefabs("CreateVideoPrefabs", videoTitle, videoClips, videoPrefab, "");
}

std::vector<Engine::Node*> TextPOIManager::CreateImagePrefabs() {
  std::vector<Engine::Node*> made;
  const std::size_t count = Paired("CreateImagePrefabs", imageTitle.size(), images.size());
  for (std::size_t i = 0; i < count; ++i) {
    Engine::Node* node = Make(imagePrefab, "Modell_" + Fold(imageTitle[i]));
    if (!node) continue;
    FillTitles(*node, imageTitle[i]);
    // Matched by node name, so other images in the panel keep the template's picture.
    for (Engine::Image* image : node->GetComponentsInChildren<Engine::Image>(true))
      if (image->GetNode().Name() == "Content") image->SetSprite(images[i]);
    made.push_back(node);
  }
  return made;
}

}  // namespace Mirvel::Content
