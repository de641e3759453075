// The share link widget: its QR code reads back as the link with the
// project's own QR reader, sharing twice with the same link reuses the
// image and a new link makes a new one, the copy goes to the clipboard and
// the share sheet gets the message with the link.
#include <gtest/gtest.h>

#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "platform/device/Clipboard.h"
#include "platform/device/ShareSheet.h"
#include "platform/qr/QrCodeDecoder.h"
#include "screens/TourShareURL.h"

namespace Mirvel::Screens {
namespace {

std::optional<std::string> Decode(const Engine::Texture2D& texture) {
  std::vector<Engine::Color32> pixels;
  if (!texture.GetPixels32(pixels)) return std::nullopt;
  const int w = texture.Width(), h = texture.Height();
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Engine::Color32& c = pixels[static_cast<std::size_t>(h - 1 - y) * w + x];  // bottom row first
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
    }
  return Platform::Qr::DecodeQrCode(rgba, w, h, Platform::Qr::QrPixelLayout::RGBA);
}

TEST(TourShareURL, TheQrCodeReadsBackAsTheLinkAndIsMadeAgainOnlyForANewLink) {
  Engine::World world;
  Engine::World::Scope scope(world);
  Engine::Node* node = world.CreateNode("TourShareURL");
  auto* field = node->AddComponent<Engine::Text>();
  auto* widget = node->AddComponent<TourShareURL>();
  widget->tourShareURLField = field->Weak<Engine::Text>();
  int popups = 0;
  widget->showSharePopup = [&](std::function<void()> share) {
    ++popups;
    share();
  };
  widget->ShareLink();
  EXPECT_EQ(popups, 0) << "no link: nothing to share";

  const std::string link = "https://share.mirvel.app/portal?5b1c2d3e-0000-4000-8000-00000000abcd";
  field->SetText(link);
  widget->ShareLink();
  ASSERT_TRUE(widget->qrCodeTexture);
  EXPECT_EQ(widget->qrCodeTexture->Width(), TourShareURL::kQrSide);
  EXPECT_EQ(widget->qrCodeTexture->Height(), TourShareURL::kQrSide);
  EXPECT_EQ(Decode(*widget->qrCodeTexture), link);
  const auto first = widget->qrCodeTexture;
  widget->ShareLink();
  EXPECT_EQ(widget->qrCodeTexture, first) << "the same link reuses its image";
  field->SetText(link + "x");
  widget->ShareLink();
  EXPECT_NE(widget->qrCodeTexture, first);
  EXPECT_EQ(Decode(*widget->qrCodeTexture), link + "x");

  const auto& shared = Platform::Device::ShareSheet::Of(world).shared;
  ASSERT_EQ(shared.size(), 3u);
  EXPECT_EQ(shared[0].text, "Share.Message: " + link);
  widget->CopyURL();
  EXPECT_EQ(Platform::Device::Clipboard::Of(world).GetText(), link + "x");
  EXPECT_FALSE(TourShareURL::MakeQrTexture(std::string(3000, 'a'), 256)) << "too much for 256 pixels";
}

}  // namespace
}  // namespace Mirvel::Screens
