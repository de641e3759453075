/*
 * Looks up icon pictures by number or by name and builds the default set. The lookups by number
 * depend on list position, so the icons list, kNames and the Icon enum must keep the same order.
 */
#include "ui/IconRepository.h"

#include <array>

#include "engine/Texture2D.h"

namespace Mirvel::UI {

namespace {
// Indexed by the enum's number in NameOf and Default. The 17th name lets NameOf(None) return
// "None", although Default stops before it and makes 16 entries.
constexpr std::array<const char*, 17> kNames = {
    "Checkmark", "Mirvel",     "Moon",          "Camera",     "Question", "Videocamera",
    "ArStation", "NoARStation", "Headphones",   "NoInternet", "Warning",  "CameraViewfinder",
    "NoLocation", "GoBack",    "WalkingFeet",   "Trashcan",   "None"};
}  // namespace

std::shared_ptr<Engine::Texture2D> IconRepository::GetIcon(General::Icon icon) const {
  const int index = static_cast<int>(icon);
  if (index < 0 || static_cast<std::size_t>(index) >= icons.size()) return nullptr;
  return icons[static_cast<std::size_t>(index)].sprite;
}

std::shared_ptr<Engine::Texture2D> IconRepository::FindByName(const std::string& name) const {
  for (const Entry& entry : icons)
    if (entry.name == name) return entry.sprite;
  return nullptr;
}

std::string IconRepository::NameOf(General::Icon icon) {
  const int index = static_cast<int>(icon);
  if (index < 0 || static_cast<std::size_t>(index) >= kNames.size()) return {};
  return kNames[static_cast<std::size_t>(index)];
}

std::shared_ptr<IconRepository> IconRepository::Default() {
  auto repository = std::make_shared<IconRepository>();
  for (int i = 0; i < static_cast<int>(General::Icon::None); ++i) {
    auto picture = std::make_shared<Engine::Texture2D>(8, 8, Engine::TextureFormat::RGBA32, false);
    picture->name = kNames[static_cast<std::size_t>(i)];
    // Braced initialisers run left to right, so the name is copied before the picture pointer is
    // moved away.
    repository->icons.push_back({picture->name, std::move(picture)});
  }
  return repository;
}

}  // namespace Mirvel::UI
