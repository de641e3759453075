/*
 * Answers gallery picks for a world through an installed picker or the simulated one kept in the
 * same per-world slot. A simulated pick takes the next queued choice, has a worker resolve it
 * against the gallery folder, then reports the item or none in the completion. Resolution takes an
 * empty choice as the newest fitting file, and accepts a named one once its real location lies
 * inside the gallery and its extension fits the kinds asked.
 */
#include "platform/device/GalleryPicker.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <utility>

#include "engine/World.h"
#include "platform/gallery/FolderGallery.h"

namespace Mirvel::Platform::Device {

namespace {

struct PickerSlot {
  std::shared_ptr<IGalleryPicker> picker;
  std::shared_ptr<SimulatedGalleryPicker> simulated;
};

// The simulated picker is made on first use and stays when another is installed, so its queued
// choices survive the swap.
PickerSlot& SlotOf(Engine::World& world) {
  PickerSlot& slot = world.Service<PickerSlot>();
  if (!slot.simulated) slot.simulated = std::make_shared<SimulatedGalleryPicker>(world);
  return slot;
}

// tolower is undefined for most negative values, hence the unsigned char; "A.JPG" gives ".jpg".
std::string LowerExtension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// Albums hold files, so an item lies at most this deep below the gallery.
constexpr int kMaxDepth = 2;

}  // namespace

// A type's number is not its bit: Audio is 3 as a type but 4 in the set, so Images|Videos (3) & 4
// gives 0 and refuses audio.
bool Offers(MediaKinds kinds, MediaType type) {
  const auto bits = static_cast<std::uint8_t>(kinds);
  switch (type) {
    case MediaType::Image:
      return bits & static_cast<std::uint8_t>(MediaKinds::Images);
    case MediaType::Video:
      return bits & static_cast<std::uint8_t>(MediaKinds::Videos);
    case MediaType::Audio:
      return bits & static_cast<std::uint8_t>(MediaKinds::Audio);
    case MediaType::Unknown:
      return false;
  }
  return false;
}

MediaType MediaTypeOf(const std::filesystem::path& file) {
  static const std::pair<const char*, MediaType> kTypes[] = {
      {".jpg", MediaType::Image},  {".jpeg", MediaType::Image}, {".png", MediaType::Image},
      {".gif", MediaType::Image},  {".bmp", MediaType::Image},  {".webp", MediaType::Image},
      {".heic", MediaType::Image}, {".mp4", MediaType::Video},  {".m4v", MediaType::Video},
      {".mov", MediaType::Video},  {".3gp", MediaType::Video},  {".webm", MediaType::Video},
      {".mkv", MediaType::Video},  {".mp3", MediaType::Audio},  {".wav", MediaType::Audio},
      {".ogg", MediaType::Audio},  {".m4a", MediaType::Audio},  {".aac", MediaType::Audio},
      {".flac", MediaType::Audio},
  };
  const std::string ext = LowerExtension(file);
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return MediaType::Unknown;
}

std::optional<PickedMedia> ResolveGalleryChoice(const std::filesystem::path& gallery,
                                                const std::filesystem::path& choice, MediaKinds kinds,
                                                std::string& whyNot) {
  std::error_code ec;
  // Resolved so that it can be compared with the canonical file path below; a missing folder fails
  // only at the directory test.
  const std::filesystem::path root = std::filesystem::weakly_canonical(gallery, ec);
  if (ec || !std::filesystem::is_directory(root, ec)) {
    whyNot = "the gallery is empty";
    return std::nullopt;
  }
  if (choice.empty()) {
    std::optional<PickedMedia> newest;
    std::filesystem::file_time_type newestTime{};
    std::filesystem::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      // Depth 0 is the gallery's own entries: a.jpg and Album/a.jpg are seen, Album/Sub/a.jpg is
      // not, since folders at depth 1 are not entered.
      if (it.depth() >= kMaxDepth - 1) it.disable_recursion_pending();
      std::error_code fileEc;
      // is_regular_file follows links, so they are dropped separately; one could lead outside the
      // gallery.
      if (!it->is_regular_file(fileEc) || it->is_symlink(fileEc)) continue;
      const MediaType type = MediaTypeOf(it->path());
      if (!Offers(kinds, type)) continue;
      const auto written = it->last_write_time(fileEc);
      if (fileEc) continue;
      // Equal times: the greater name, so the choice does not hang on the listing's order.
      if (!newest || written > newestTime || (written == newestTime && it->path() > newest->path)) {
        newest = PickedMedia{it->path(), type};
        newestTime = written;
      }
    }
    if (!newest) whyNot = "no item of the kinds asked for in the gallery";
    return newest;
  }
  const std::filesystem::path named = choice.is_absolute() ? choice : root / choice;
  const std::filesystem::path file = std::filesystem::canonical(named, ec);
  if (ec) {
    whyNot = "no such item in the gallery";
    return std::nullopt;
  }
  // Compared by component: with root /g, /x.jpg gives "../x.jpg" and is refused, while a file
  // named "..a.jpg" inside it passes. "." is the gallery itself.
  const std::filesystem::path inside = file.lexically_relative(root);
  if (inside.empty() || *inside.begin() == ".." || inside == ".") {
    whyNot = "not an item of the gallery";
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(file, ec)) {
    whyNot = "not a file";
    return std::nullopt;
  }
  const MediaType type = MediaTypeOf(file);
  if (!Offers(kinds, type)) {
    whyNot = "not a kind the picker offers";
    return std::nullopt;
  }
  return PickedMedia{file, type};
}

SimulatedGalleryPicker::SimulatedGalleryPicker(Engine::World& world) : world_(world) {}

std::filesystem::path SimulatedGalleryPicker::Folder() const {
  return world_.DataFolder() / Gallery::FolderGallery::kFolder;
}

void SimulatedGalleryPicker::Pick(MediaKinds kinds, Picked done) {
  // A refusal also goes through PostWork, so done runs later rather than inside Pick; the queue
  // and the last reason stay untouched.
  if (*busy_) {
    world_.PostWork([] {}, [done = std::move(done)] {
      if (done) done(std::nullopt);
    });
    return;
  }
  *busy_ = true;
  // None means nothing was queued and cancels; an empty path means the newest.
  std::optional<std::filesystem::path> choice;
  if (!queued_.empty()) {
    choice = std::move(queued_.front());
    queued_.pop_front();
  }
  struct Answer {
    std::optional<PickedMedia> item;
    std::string whyNot;
  };
  // Both jobs capture copies and shared flags rather than the picker, so they can finish after it
  // is gone.
  world_.PostWork(
      [gallery = Folder(), choice, kinds] {
        Answer a;
        if (!choice)
          a.whyNot = "the visitor cancelled";
        else
          a.item = ResolveGalleryChoice(gallery, *choice, kinds, a.whyNot);
        return a;
      },
      [busy = busy_, reason = cancelReason_, done = std::move(done)](Answer a) {
        *busy = false;
        *reason = a.item ? std::string() : a.whyNot;
        // The busy flag is already down, so done may start the next pick.
        if (done) done(std::move(a.item));
      });
}

IGalleryPicker& GalleryPickerOf(Engine::World& world) {
  PickerSlot& slot = SlotOf(world);
  return slot.picker ? *slot.picker : *slot.simulated;
}

// Null brings the simulated picker back.
void SetGalleryPicker(Engine::World& world, std::shared_ptr<IGalleryPicker> picker) {
  SlotOf(world).picker = std::move(picker);
}

SimulatedGalleryPicker* SimulatedGalleryPickerOf(Engine::World& world) {
  PickerSlot& slot = SlotOf(world);
  return slot.picker ? nullptr : slot.simulated.get();
}

}  // namespace Mirvel::Platform::Device
