// GalleryPicker: the device gallery's media picker, as the capture view's
// thumbnail strip and the editor's upload use it: open the system picker
// for one item of the kinds asked (images, videos, audio), tell whether a
// picker is open, whether images and videos can be offered together, and
// a file's media type.
//
// SimulatedGalleryPicker is the default of every world: its gallery is the
// gallery folder of the data folder (where FolderGallery saves). The
// visitor's choice is queued beforehand (ChooseNext with an item of the
// gallery, or ChooseNewest); a pick without a queued choice, or whose
// choice is not a file of the gallery of a kind asked for, is cancelled.
// Reading the folder runs on a worker.
//
// Main thread only; every pick answers exactly once, on the main thread, in
// a later frame; a pick while one is open is refused (answered with none).
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Device {

enum class MediaType { Unknown = 0, Image = 1, Video = 2, Audio = 3 };

// Which kinds a pick offers; a bit set.
enum class MediaKinds : std::uint8_t { Images = 1, Videos = 2, Audio = 4 };
constexpr MediaKinds operator|(MediaKinds a, MediaKinds b) {
  return static_cast<MediaKinds>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
bool Offers(MediaKinds kinds, MediaType type);

// By the file name's extension, as the system's media store tells it.
MediaType MediaTypeOf(const std::filesystem::path& file);

struct PickedMedia {
  std::filesystem::path path;
  MediaType type = MediaType::Unknown;
};

class IGalleryPicker {
 public:
  using Picked = std::function<void(std::optional<PickedMedia>)>;
  virtual ~IGalleryPicker() = default;
  virtual bool IsBusy() const = 0;
  virtual bool CanPickImagesAndVideosTogether() const = 0;
  virtual void Pick(MediaKinds kinds, Picked done) = 0;
};

class SimulatedGalleryPicker : public IGalleryPicker {
 public:
  explicit SimulatedGalleryPicker(Engine::World& world);

  // An item of the gallery: a path inside its folder, absolute or relative
  // to it ("AR Glimos/Glimo_010126120000.jpg").
  void ChooseNext(std::filesystem::path item) { queued_.push_back(std::move(item)); }
  // The gallery's most recently written item of a kind asked for.
  void ChooseNewest() { queued_.push_back({}); }
  bool IsBusy() const override { return *busy_; }
  bool CanPickImagesAndVideosTogether() const override { return true; }
  void Pick(MediaKinds kinds, Picked done) override;
  // Why the last pick was cancelled; empty when it gave an item.
  const std::string& LastCancelReason() const { return *cancelReason_; }
  std::filesystem::path Folder() const;

 private:
  Engine::World& world_;
  std::deque<std::filesystem::path> queued_;
  std::shared_ptr<bool> busy_ = std::make_shared<bool>(false);
  std::shared_ptr<std::string> cancelReason_ = std::make_shared<std::string>();
};

// Blocking (for workers): the item `choice` names in `gallery` (empty: the
// newest), when it is a regular file inside it of a kind asked for.
std::optional<PickedMedia> ResolveGalleryChoice(const std::filesystem::path& gallery,
                                                const std::filesystem::path& choice, MediaKinds kinds,
                                                std::string& whyNot);

// The picker of a world: the one set, else its SimulatedGalleryPicker.
IGalleryPicker& GalleryPickerOf(Engine::World& world);
void SetGalleryPicker(Engine::World& world, std::shared_ptr<IGalleryPicker> picker);
// The world's simulated picker while it is the one in use, else null.
SimulatedGalleryPicker* SimulatedGalleryPickerOf(Engine::World& world);

}  // namespace Mirvel::Platform::Device
