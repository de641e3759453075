// IconRepository: the pictures of the Icon enum, one list entry per value
// from Checkmark to Trashcan, entry n for the icon numbered n. Prompts show
// GetIcon(icon) on their icon object; toast callers pick toast icons with it.
//
// A plain asset shared by the scene (held by shared_ptr). Default() is the
// built-in one: small placeholder pictures named after the icons, since we
// ship no artwork. Thread rules: main thread only (the pictures are shared).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/Icon.h"

namespace Mirvel::Engine {
class Texture2D;
}

namespace Mirvel::UI {

class IconRepository {
 public:
  struct Entry {
    std::string name;
    std::shared_ptr<Engine::Texture2D> sprite;
  };

  std::vector<Entry> icons;

  // The picture of entry number `icon`; none when the list has no such
  // entry (always so for None, which is one past the last icon).
  std::shared_ptr<Engine::Texture2D> GetIcon(General::Icon icon) const;
  // The picture of the entry called `name` ("NoInternet"); none when no
  // entry has that name. Fits the toast overlay's icon-by-name hook.
  std::shared_ptr<Engine::Texture2D> FindByName(const std::string& name) const;

  // The name of an icon value as the enum spells it ("NoInternet"); empty
  // for a number outside the enum.
  static std::string NameOf(General::Icon icon);
  // The built-in repository: every icon from Checkmark to Trashcan.
  static std::shared_ptr<IconRepository> Default();
};

}  // namespace Mirvel::UI
