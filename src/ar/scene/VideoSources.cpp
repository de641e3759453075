/*
 * Builds what a video player opens from either an asset or an address, through two independent
 * functions that keep no state.
 */
#include "ar/scene/VideoSources.h"

#include <string_view>

#include "data/AssetDownloadResult.h"
#include "data/FileVideoClipAsset.h"
#include "engine/VideoClip.h"

namespace Mirvel::ARScene::VideoSources {

namespace {

// Gives -1 for a non-hex character, which lets the decoder tell a malformed escape from a zero
// digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::shared_ptr<const Engine::VideoClip> ClipOf(const Data::VideoClipAsset& asset) {
  auto clip = std::make_shared<Engine::VideoClip>();
  clip->name = asset.name;
  // Any other kind of asset yields a clip that carries only the name.
  if (const auto* file = dynamic_cast<const Data::FileVideoClipAsset*>(&asset)) clip->originalPath = file->file.string();
  return clip;
}

std::string LocalPathOf(const std::string& pathOrAddress) {
  if (pathOrAddress.rfind("http", 0) == 0) return pathOrAddress;
  std::string_view rest = pathOrAddress;
  constexpr std::string_view kFileScheme = "file://";
  if (rest.substr(0, kFileScheme.size()) == kFileScheme) {
    rest.remove_prefix(kFileScheme.size());
    const std::size_t slash = rest.find('/');
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash);
  }
  std::string out;
  out.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size()) {
      const int high = HexValue(rest[i + 1]);
      const int low = HexValue(rest[i + 2]);
      // "%20" gives 2 * 16 + 0 = 32, a space; malformed escapes and "%00" fall through and are
      // copied literally. Decoded characters are not scanned again, so "%2541" becomes "%41".
      if (high >= 0 && low >= 0 && (high | low) != 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(rest[i]);
  }
  return out;
}

}  // namespace Mirvel::ARScene::VideoSources
