// CatalogFixture: builds small asset catalogs for tests: the files (a PNG,
// a WAV, a content bundle with named templates, a stand-in video) and the
// index document, in a folder (a local catalog) or as bytes for a loopback
// server. Shared by the catalog layer's tests and the catalog source's.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/Texture2D.h"
#include "platform/media/ContentBundle.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace Mirvel::Testing::CatalogFixture {

// A 3 x 2 image, top row first as image files store it.
inline const Engine::Color32 kImage[2][3] = {
    {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
    {{10, 20, 30, 40}, {200, 100, 50, 255}, {0, 0, 0, 0}},
};

inline std::string PngBytes() {
  std::string out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
      },
      &out, 3, 2, 4, &kImage[0][0], 3 * 4);
  return out;
}

// 16-bit PCM WAV of `frames` sample frames of silence-ish ramp.
inline std::string WavBytes(int frames, int channels, int rate) {
  std::string out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto u16 = [&](std::uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
  };
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * channels * 2);
  out += "RIFF";
  u32(36 + dataBytes);
  out += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate * channels * 2));
  u16(static_cast<std::uint16_t>(channels * 2));
  u16(16);
  out += "data";
  u32(dataBytes);
  for (int i = 0; i < frames * channels; ++i) u16(static_cast<std::uint16_t>(i * 64));
  return out;
}

inline std::string BundleBytes(const std::string& name, const std::vector<std::string>& templates) {
  Platform::Media::ContentBundleDocument doc;
  doc.name = name;
  for (const std::string& t : templates) {
    Platform::Media::BundleNode node;
    node.name = t;
    doc.templates.push_back(node);
  }
  const std::vector<std::uint8_t> bytes = doc.Write();
  return std::string(bytes.begin(), bytes.end());
}

inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

struct Location {
  std::string key;
  std::string internalId;
  std::string type;
  std::vector<std::string> labels;
  std::string templateName;
  std::uint64_t size = 0;
  std::string hash;
};

struct Catalog {
  std::string name;
  std::string hash;
  std::vector<Location> locations;
};

inline std::string IndexText(const std::vector<Catalog>& catalogs) {
  nlohmann::ordered_json root;
  root["format"] = "mirvel-asset-catalog";
  root["version"] = 1;
  root["catalogs"] = nlohmann::ordered_json::array();
  for (const Catalog& c : catalogs) {
    nlohmann::ordered_json cat;
    cat["name"] = c.name;
    cat["hash"] = c.hash;
    cat["locations"] = nlohmann::ordered_json::array();
    for (const Location& l : c.locations) {
      nlohmann::ordered_json loc;
      loc["key"] = l.key;
      loc["internalId"] = l.internalId;
      loc["type"] = l.type;
      loc["labels"] = l.labels;
      if (!l.templateName.empty()) loc["template"] = l.templateName;
      if (l.size) loc["size"] = l.size;
      if (!l.hash.empty()) loc["hash"] = l.hash;
      cat["locations"].push_back(loc);
    }
    root["catalogs"].push_back(cat);
  }
  return root.dump();
}

// The files every fixture catalog holds, by internal id.
inline std::vector<std::pair<std::string, std::string>> StandardFiles() {
  return {
      {"images/logo.png", PngBytes()},
      {"images/broken.png", "not an image"},
      {"sounds/beep.wav", WavBytes(100, 2, 8000)},
      {"videos/intro.mp4", "stand-in video bytes"},
      {"bundles/furniture.bundle", BundleBytes("furniture", {"Table", "Chair"})},
  };
}

// One catalog "main" (hash "1") over StandardFiles, plus an absent file.
inline Catalog StandardCatalog(const std::string& hash = "1") {
  return Catalog{"main",
                 hash,
                 {
                     {"Images/Logo", "images/logo.png", "texture", {"objects"}, "", 1234, "v1"},
                     {"Sounds/Beep", "sounds/beep.wav", "audioClip", {"objects", "sounds"}},
                     {"Videos/Intro", "videos/intro.mp4", "videoClip", {}},
                     {"Objects/Table", "bundles/furniture.bundle", "sceneObject", {"objects"}},
                     {"Objects/Chair", "bundles/furniture.bundle", "sceneObject", {"objects"}, "Chair"},
                     {"Objects/Sofa", "bundles/furniture.bundle", "sceneObject", {}, "Sofa"},
                     {"Images/Broken", "images/broken.png", "texture", {}},
                     {"Images/Gone", "images/gone.png", "texture", {}},
                 }};
}

// Writes a local catalog: the files and the index into `folder`.
inline void WriteLocalCatalog(const std::filesystem::path& folder, const std::vector<Catalog>& catalogs) {
  for (const auto& [id, bytes] : StandardFiles()) WriteFile(folder / id, bytes);
  WriteFile(folder / "catalog.json", IndexText(catalogs));
}

}  // namespace Mirvel::Testing::CatalogFixture
