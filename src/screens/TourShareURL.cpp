/*
 * Gets an account's share code, shows it as a link in a text field, and copies or shares the link
 * found there. Refresh runs when the settings view is about to appear and on login; it asks the
 * handler for a code, and the answer arrives later in a callback that passes it to Show. CopyURL
 * and ShareLink read the link back from the field, so the field is the one place the current link
 * is kept. A code found by lookup sets successfullyRetrievedShareCode, which stops further lookups
 * until logout.
 */
#include "screens/TourShareURL.h"

#include "data/CloudBackendHandler.h"
#include "data/DatabaseManager.h"
#include "data/UserManager.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "platform/device/Clipboard.h"
#include "platform/device/ShareSheet.h"
#include "platform/qr/QrCodeWriter.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Screens {

using Data::TourSharing::Results;

void TourShareURL::Awake() {
  if (UI::AbstractViewController* view = settingsView.Get()) Listen(view->OnViewWillBecomeVisible, [this] { Refresh(); });
  if (Data::UserManager* users = userManager.Get()) {
    Listen(users->OnUserLogin(), [this] { Refresh(); });
    // Clearing the flag lets the next Refresh ask again, for whoever is logged in then.
    Listen(users->OnUserLogout, [this] { successfullyRetrievedShareCode = false; });
  }
}

std::string TourShareURL::ShownLink() const {
  Engine::Text* field = tourShareURLField.Get();
  return field ? field->GetText() : std::string();
}

void TourShareURL::Show(const std::string& code) {
  const std::string link = tourShareUrlPrefix + code;
  if (Engine::Text* field = tourShareURLField.Get()) field->SetText(link);
  OnLinkShown.Raise(link);
}

void TourShareURL::Refresh() {
  Data::CloudBackendHandler* backend = cloud.Get();
  if (!backend || !backend->loggedinUser || successfullyRetrievedShareCode || !tourSharingHandler) return;
  // The flag is captured by value so that each callback can test it before touching `this`, which
  // may be gone when the answer comes.
  auto alive = Anchor().Flag();
  Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr;
  const std::string tourLogin = db ? db->GetVarevedodoData()->login.value_or("") : std::string();
  // This branch only looks a code up; it returns before the path that can generate one.
  if (backend->loggedinUser->isAnonymous && !tourLogin.empty()) {
    tourSharingHandler->GetUserCodeForUser(tourLogin, [this, alive](Results r, const std::optional<std::string>& code) {
      if (!alive->alive.load()) return;
      successfullyRetrievedShareCode = r == Results::Success && code;
      if (successfullyRetrievedShareCode) Show(*code);
    });
    return;
  }
  Data::UserManager* users = userManager.Get();
  if (!users || !users->currentUserPrefs || users->currentUserPrefs->userEmail.empty()) return;
  tourSharingHandler->GetUserCodeForUser(
      users->currentUserPrefs->userEmail, [this, alive](Results, const std::optional<std::string>& code) {
        if (!alive->alive.load()) return;
        if (code) {
          Show(*code);
          successfullyRetrievedShareCode = true;
          return;
        }
        tourSharingHandler->GenerateNewUserCode({}, [this, alive](Results r, const std::optional<std::string>& made) {
          if (!alive->alive.load()) return;
          // A failed generation leaves the field as it was, never a link without a code.
          if (r == Results::Success && made) Show(*made);
          else Engine::Log::Warning("No share code could be made for this account");
        });
      });
}

void TourShareURL::CopyURL() {
  const std::string link = ShownLink();
  if (!link.empty()) Platform::Device::Clipboard::Of(GetWorld()).SetText(link);
}

// Encodes at one pixel per module, then enlarges by a whole factor so that every module keeps the
// same size. A picture 33 wide on a side of 256 gets scale 7, covers 231 pixels and starts at
// offset 12; the rest stays white.
std::shared_ptr<Engine::Texture2D> TourShareURL::MakeQrTexture(const std::string& text, int side) {
  Platform::Qr::QrPictureOptions options;
  options.moduleScale = 1;
  const std::optional<Platform::Qr::QrPicture> picture = Platform::Qr::EncodeQrPicture(text, options);
  // A picture wider than the side would make the scale 0, and the loops below divide by it.
  if (!picture || picture->width <= 0 || picture->width > side) return nullptr;
  const int scale = side / picture->width;
  const int offset = (side - picture->width * scale) / 2;
  std::vector<Engine::Color32> pixels(static_cast<std::size_t>(side) * side, Engine::Color32{255, 255, 255, 255});
  for (int y = 0; y < side; ++y) {
    const int qy = (y - offset) / scale;
    // The test against offset is needed because integer division rounds towards zero: with offset
    // 12 and scale 7, rows 6 to 11 would also give qy 0 and repeat the first row.
    if (y < offset || qy >= picture->height) continue;
    for (int x = 0; x < side; ++x) {
      const int qx = (x - offset) / scale;
      if (x < offset || qx >= picture->width) continue;
      const std::size_t from = (static_cast<std::size_t>(qy) * picture->width + qx) * 4;
      const std::uint8_t v = picture->rgba[from];
      // Texture rows run bottom first; the picture's top first.
      pixels[static_cast<std::size_t>(side - 1 - y) * side + x] = Engine::Color32{v, v, v, 255};
    }
  }
  return std::make_shared<Engine::Texture2D>(side, side, std::move(pixels));
}

void TourShareURL::ShareLink() {
  const std::string link = ShownLink();
  if (link.empty()) return;
  if (UI::AbstractViewController* view = settingsView.Get()) view->Hide();
  // After a failed encoding the texture is null, so the next call tries again even for the same
  // link.
  if (!qrCodeTexture || lastCode != link) {
    qrCodeTexture = MakeQrTexture(link, kQrSide);
    qrCodeSprite = qrCodeTexture ? Engine::Sprite::Create(qrCodeTexture) : nullptr;
    lastCode = link;
  }
  auto alive = Anchor().Flag();
  // The link is captured by value: the popup's button shares the link read when ShareLink ran,
  // even if the field has changed since.
  auto share = [this, alive, link] {
    if (!alive->alive.load()) return;
    Platform::Device::ShareSheet::Of(GetWorld())
        .ShareText(General::ITermTranslator::Translate("Share.Message") + ": " + link);
  };
  if (showSharePopup) showSharePopup(share);
}

}  // namespace Mirvel::Screens
