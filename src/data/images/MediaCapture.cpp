/*
 * Turns a camera's view into a JPEG on disk. CapturePhoto draws the view, lays the watermark on it
 * and copies its pixels on the calling thread, then hands that copy to a worker that encodes it
 * and looks for a free file name. The shared CapturedPhoto travels through both halves: the first
 * fills in the texture, the worker adds the status, path or error, and the completion passes it to
 * the caller. The watermark has to be laid before the pixels are copied, or the file would lack
 * it.
 */
#include "data/images/MediaCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "platform/media/ImageEncoder.h"
#include "platform/render/ModelPreview.h"
#include "platform/render/SoftwareRenderer.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Data {
namespace {

// Creates the file only when no file of that name exists, and writes it
// whole; false (and the file removed) on any failure.
bool WriteExclusive(const std::filesystem::path& path, const std::string& bytes, bool& existed, std::string& error) {
  existed = false;
  // O_EXCL makes the test for an existing file and its creation one step, so two writers cannot
  // both take the same name.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    // A taken name is told apart from other failures because WriteNewFile goes on to another
    // number for that case alone.
    existed = errno == EEXIST;
    error = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered, so each pass goes on from what is done. An
    // interrupted call wrote nothing and is repeated.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The message is taken before close and unlink, which may change errno.
      error = n < 0 ? std::strerror(errno) : "nothing written";
      ::close(fd);
      ::unlink(path.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    error = std::strerror(errno);
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Works on a copy of the pixels and puts it back at the end. The watermark is sampled at each
// photo pixel's relative position, so the two pictures may differ in size and shape.
void MediaCapture::LayWatermark(Engine::Texture2D& photo, const Engine::Texture2D& watermark) {
  std::vector<Engine::Color32> pixels = photo.GpuPixels();
  const int w = photo.Width();
  const int h = photo.Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Sampling is at pixel centres: in a photo 4 wide, x = 0 reads at 0.125 and x = 3 at 0.875,
      // which keeps the stretch even on both edges.
      const glm::vec4 m = Platform::Render::SampleBilinear(
          watermark, {(static_cast<float>(x) + 0.5f) / static_cast<float>(w), (static_cast<float>(y) + 0.5f) / static_cast<float>(h)});
      Engine::Color32& p = pixels[static_cast<std::size_t>(y) * w + x];
      // `under` is 0 to 255 while the sample is 0 to 1, hence the factor on one side only. The
      // added 0.5 makes the cast round: 100 under a full 1.0 at alpha 0.5 gives 127.5 + 50 + 0.5 =
      // 178.
      auto mix = [&](std::uint8_t under, float over) {
        return static_cast<std::uint8_t>(std::clamp(over * 255.0f * m.a + under * (1.0f - m.a) + 0.5f, 0.0f, 255.0f));
      };
      p = {mix(p.r, m.r), mix(p.g, m.g), mix(p.b, m.b), 255};
    }
  photo.SetPixels32(pixels);
  photo.Apply(false, false);
}

// The number is not padded: 7 March 2025, 09:05:03 with number 42 gives "070325090503_42.jpg".
std::string MediaCapture::PhotoFileName(int day, int month, int year, int hour, int minute, int second, int number) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02d_%d.jpg", day, month, year % 100, hour, minute, second,
                number);
  return text;
}

std::filesystem::path MediaCapture::WriteNewFile(const std::filesystem::path& folder,
                                                 const std::function<std::string(int)>& name, const std::string& bytes,
                                                 const std::vector<int>& numbers, std::string& error) {
  for (int n : numbers) {
    const std::filesystem::path path = folder / name(n);
    bool existed = false;
    if (WriteExclusive(path, bytes, existed, error)) {
      Platform::Storage::SyncFolder(folder);
      return path;
    }
    // Any failure other than a taken name ends the search, and `error` keeps the system's reason.
    if (!existed) return {};
  }
  // Reached when each number was taken, or when `numbers` is empty; it replaces the last attempt's
  // "file exists" text.
  error = "every name of this second is taken";
  return {};
}

void MediaCapture::CapturePhoto(const Engine::Camera& camera, const Engine::Texture2D* cameraImage, Done done) {
  isRecordingVideo = false;
  Engine::World& world = camera.GetWorld();
  // A camera without a size still gives a picture of at least 1 x 1.
  const int width = std::max(1, camera.pixelWidth);
  const int height = std::max(1, camera.pixelHeight);
  Platform::Render::CameraViewPicture picture =
      Platform::Render::RenderCameraView(world, camera, width, height, cameraImage);
  auto photo = std::make_shared<CapturedPhoto>();
  photo->texture = picture.texture;
  photo->gammaCorrected = picture.texture;
  photo->objectPixels = picture.objectPixels;
  // Drawn into the shared texture, so gammaCorrected shows the watermark as well.
  if (_watermarkTexture && photo->texture) LayWatermark(*photo->texture, *_watermarkTexture);

  // Read once, so all names tried for this photo carry the same second even if the worker runs
  // later.
  const Engine::DateTime now = world.GetClock().LocalNow();
  // The numbers in the order they are tried: a random start, then on.
  std::minstd_rand random(static_cast<std::uint32_t>(world.GetClock().FrameCount() * 7919 + ++captures_));
  std::vector<int> numbers(kNameNumbers);
  std::iota(numbers.begin(), numbers.end(), 0);
  // Rotating keeps each number in the list exactly once: a start of 998 gives 998, 999, 0, 1 and
  // so on up to 997. The capture count in the seed sets apart photos taken in the same frame.
  std::rotate(numbers.begin(), numbers.begin() + static_cast<int>(random() % kNameNumbers), numbers.end());
  auto name = [now](int n) {
    return PhotoFileName(now.day, now.month, now.year, now.hour, now.minute, now.second, n);
  };
  // The worker gets its own pixels and builds its own texture from them, so it does not read the
  // photo's texture while the main thread may be using it.
  std::vector<Engine::Color32> pixels = photo->texture->GpuPixels();
  const std::filesystem::path folder = world.DataFolder();
  world.PostWork(
      [pixels = std::move(pixels), width, height, folder, name, numbers, photo]() {
        Engine::Texture2D copy(width, height, pixels);
        const std::optional<std::string> jpeg = Platform::Media::EncodeJpeg(copy, kJpegQuality);
        if (!jpeg) {
          photo->status = CaptureStatus::EncodeFailed;
          photo->error = "the photo could not be encoded";
          return photo;
        }
        std::string error;
        // An empty path is the sign of failure here, and the status follows from it.
        photo->path = WriteNewFile(folder, name, *jpeg, numbers, error);
        photo->status = photo->path.empty() ? CaptureStatus::WriteFailed : CaptureStatus::Success;
        if (photo->path.empty()) photo->error = "the photo could not be written: " + error;
        return photo;
      },
      [done = std::move(done)](std::shared_ptr<CapturedPhoto> result) {
        if (done) done(*result);
      });
}

}  // namespace Mirvel::Data
