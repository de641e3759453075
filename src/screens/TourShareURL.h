// TourShareURL: the share link on the settings screen: the signed-in
// guide's link (the share site's prefix + the account's share code, made
// on the CMS when the account has none), shown as text and as a QR code of
// 256 by 256 pixels, copied to the clipboard or handed to the share sheet.
// An anonymous user of a shared tour sees the link of that tour's login.
// The QR image is made again only when the link changed.
//
// Owner: the settings screen's view; its collaborators are set by the scene
// builder before it wakes. Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/IUserCodeDatabaseHandler.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Sprite;
class Text;
class Texture2D;
}  // namespace Mirvel::Engine
namespace Mirvel::Data {
class CloudBackendHandler;
class DatabaseManager;
class UserManager;
}  // namespace Mirvel::Data
namespace Mirvel::UI {
class AbstractViewController;
}

namespace Mirvel::Screens {

class TourShareURL : public Engine::Component {
 public:
  static constexpr int kQrSide = 256;

  // Set by the scene builder.
  Engine::WeakPtr<Engine::Text> tourShareURLField;
  std::string tourShareUrlPrefix;  // the share site + "/portal?"
  std::shared_ptr<Data::IUserCodeDatabaseHandler> tourSharingHandler;
  Engine::WeakPtr<UI::AbstractViewController> settingsView;
  Engine::WeakPtr<Data::CloudBackendHandler> cloud;
  Engine::WeakPtr<Data::UserManager> userManager;
  std::function<Data::DatabaseManager*()> databaseManager;
  // The share popup ("Share.Title", buttons "Share.CopyButton" and
  // "Button.Close"); `onShare` hands the link to the share sheet.
  std::function<void(std::function<void()> onShare)> showSharePopup;

  // The field shows a new link.
  Engine::Event<const std::string&> OnLinkShown;

  bool successfullyRetrievedShareCode = false;
  std::shared_ptr<Engine::Texture2D> qrCodeTexture;
  std::shared_ptr<Engine::Sprite> qrCodeSprite;
  std::string lastCode;

  void Refresh();
  void CopyURL();
  void ShareLink();
  std::string ShownLink() const;

  // The text as a QR code of side x side pixels (bottom row first, dark on
  // light, centred with its quiet zone); none when it does not fit.
  static std::shared_ptr<Engine::Texture2D> MakeQrTexture(const std::string& text, int side);

 protected:
  void Awake() override;

 private:
  void Show(const std::string& code);
};

}  // namespace Mirvel::Screens
