// HelpScreenPage: one page of swipeable help content as the scene edits it:
// terms for the title, subtitle and bullet, and a picture. A plain value.
#pragma once

#include <memory>
#include <string>

namespace Mirvel::Engine {
class Texture2D;
}

namespace Mirvel::UI {

struct HelpScreenPage {
  std::string pageTitle;     // term
  std::string pageSubtitle;  // term
  std::shared_ptr<Engine::Texture2D> image;
  std::string bulletPoint;   // term
};

}  // namespace Mirvel::UI
