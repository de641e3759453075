/*
 * Reads a text table into a map from template name to five flags and writes those flags into the
 * templates of the same name. DoIt has ParseTable read the whole table into entries first, so a
 * bad last line still leaves the templates untouched. It then walks the live templates and hands
 * each match to Apply, which changes the parts it finds below the template's node and passes over
 * parts that are not there.
 */
#include "ar/scene/WorldUIUpdater.h"

#include <sstream>

#include "ar/scene/POIPresentation.h"
#include "engine/Log.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"

namespace Mirvel::ARScene {

namespace {
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // std::getline gives no last part when the text ends in a separator. Adding it keeps the field
  // count right: "a;x;;;;" has six fields, but the loop alone finds five.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

Engine::MeshRenderer* FirstActiveMeshRenderer(Engine::Node& node) {
  for (auto* r : node.GetComponentsInChildren<Engine::MeshRenderer>(false))
    if (r->Enabled()) return r;
  return nullptr;
}
}  // namespace

WorldUIUpdater::ImportResult WorldUIUpdater::ParseTable(const std::string& table, std::map<std::string, Settings>& out) {
  out.clear();
  for (std::string line : Split(table, '\n')) {
    if (const auto cr = line.find('\r'); cr != std::string::npos) line.erase(cr, 1);
    const std::vector<std::string> fields = Split(line, ';');
    if (fields.empty() || fields[0].empty()) continue;
    if (fields.size() < 6) return ImportResult::TooFewFields;
    const Settings settings{fields[1] == "x", fields[2] == "x", fields[3] == "x", fields[4] == "x", fields[5] == "x"};
    // emplace keeps the first entry and reports false for a second one. Rows read before an error
    // stay in out, so the caller has to clear them, as DoIt does.
    if (!out.emplace(fields[0], settings).second) return ImportResult::RepeatedName;
  }
  return ImportResult::Ok;
}

WorldUIUpdater::ImportResult WorldUIUpdater::DoIt() {
  const ImportResult result = ParseTable(csvExport, entries);
  if (result != ImportResult::Ok) {
    Engine::Log::Error(result == ImportResult::TooFewFields ? "Display options line with too few fields"
                                                            : "Display options name repeated");
    entries.clear();
    return result;
  }
  Engine::Log::Info("Finished entries read out, number of entries " + std::to_string(entries.size()));
  for (const auto& weak : templates) {
    Engine::Node* templ = weak.Get();
    if (!templ) continue;
    const auto found = entries.find(templ->Name());
    if (found == entries.end()) {
      Engine::Log::Info("Did not find: " + templ->Name());
      continue;
    }
    Apply(*templ, found->second);
  }
  return ImportResult::Ok;
}

void WorldUIUpdater::Apply(Engine::Node& templ, const Settings& settings) {
  const std::string& name = templ.Name();
  if (auto* look = templ.GetComponentInChildren<LookAtUser>(true))
    look->SetEnabled(settings.lookAtUser);
  else
    Engine::Log::Info("No look at for " + name);
  if (auto* hovering = templ.GetComponentInChildren<ARPOIHoveringBehaviour>(true)) {
    if (Engine::MeshRenderer* line = FirstActiveMeshRenderer(hovering->GetNode())) {
      const glm::vec3 scale = line->GetNode().LocalScale();
      // Only y changes, to 1 or 0; x and z keep the template's own values.
      line->GetNode().SetLocalScale({scale.x, settings.hasLine ? 1.0f : 0.0f, scale.z});
    }
  } else {
    Engine::Log::Info("No hovering behaviour for " + name);
  }
  if (auto* glow = templ.GetComponentInChildren<POIGlow>(true)) {
    if (!glow->_objectRenderer.Get())
      if (auto* own = glow->GetNode().GetComponent<Engine::Renderer>()) glow->_objectRenderer = own->Weak<Engine::Renderer>();
    // Without a sphere the node shrinks to 0.001 instead of being switched off, so its active
    // state is not touched.
    glow->GetNode().SetLocalScale(glm::vec3(settings.hasSphere ? 0.5f : 0.001f));
  } else {
    Engine::Log::Info("No glow for " + name);
  }
  if (auto* video = templ.GetComponentInChildren<IFullscreenOnlyVideo>(true))
    video->SetOnlyFullscreen(settings.videoFullscreenOnly);
}

}  // namespace Mirvel::ARScene
