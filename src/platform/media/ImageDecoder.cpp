/*
 * Turns encoded PNG, JPEG, BMP, TGA or GIF bytes into RGBA textures whose first row is the bottom
 * one. DecodeImageBytes checks the encoded size, the header, the limits and the least plausible
 * length in that order, so an unsuitable picture is turned away before memory for its pixels is
 * set aside. The header's format then picks libpng, libjpeg or stb_image. The first two report
 * errors by longjmp, so their working state sits in a job object owned by the caller of the
 * function that calls setjmp; stb reads through callbacks that notice a short file.
 */
#include "platform/media/ImageDecoder.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace Mirvel::Platform::Media {

namespace {

// libpng and libjpeg write through casts of Color32 pointers, four bytes a pixel; padding in the
// type would shift the pixels that follow.
static_assert(sizeof(Engine::Color32) == 4, "pixels are decoded straight into RGBA8 rows");

// An encoded file larger than this is no picture the pipeline takes (a 32 Mi
// pixel picture stored without compression is 128 MiB).
constexpr std::uintmax_t kMaxEncodedBytes = 256u * 1024u * 1024u;
// Ancillary PNG chunks (text, colour profiles) are small; a larger one only costs memory.
constexpr png_alloc_size_t kMaxPngChunkBytes = 8u * 1024u * 1024u;
// Real progressive JPEGs have about ten scans; thousands of tiny ones would
// each walk the whole picture.
constexpr int kMaxJpegScans = 100;
// Given to libjpeg's memory manager. Progressive files need it, as their coefficients are stored
// for the whole picture before any row comes out.
constexpr long kMaxJpegWorkingMemory = 512L * 1024L * 1024L;

// The texture stays empty, which is how DecodeImageFile knows that there is nothing to name.
DecodedImage Refuse(ImageDecodeStatus status, std::string why) {
  DecodedImage out;
  out.status = status;
  out.error = std::move(why);
  return out;
}

// Leaves the status at the type's default; the readers that succeed set Ok themselves.
ImageHeader HeaderFailure(ImageFormat format, std::string why) {
  ImageHeader h;
  h.format = format;
  h.error = std::move(why);
  return h;
}

// The length is compared first, so memcmp never reads past a file shorter than the signature.
bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view signature) {
  return bytes.size() >= signature.size() && std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
}

// Each shifted byte is widened to unsigned first, since a high byte shifted by 24 would not fit a
// signed int. The bytes 00 00 01 00 give 256.
std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t LittleEndian16(const std::uint8_t* p) { return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8); }
std::uint32_t LittleEndian32(const std::uint8_t* p) { return LittleEndian16(p) | (LittleEndian16(p + 2) << 16); }

std::string SizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Takes over the pixels without copying them. They must already number width * height, with the
// bottom row first.
DecodedImage Finish(int width, int height, std::vector<Engine::Color32> pixels) {
  DecodedImage out;
  out.status = ImageDecodeStatus::Ok;
  out.texture = std::make_shared<Engine::Texture2D>(width, height, std::move(pixels), Engine::TextureFormat::RGBA32, true);
  return out;
}

// ---- PNG (libpng) ----------------------------------------------------------------

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

// The IHDR chunk always comes first; reading it by hand needs no allocation.
ImageHeader PngHeader(std::span<const std::uint8_t> bytes) {
  // 8 bytes of signature, 8 for the chunk's length and type and 13 of content make 29. This length
  // test also covers the fixed offsets read below.
  if (bytes.size() < 8 + 8 + 13 || BigEndian32(bytes.data() + 8) != 13 ||
      std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
    return HeaderFailure(ImageFormat::Png, "a PNG file without its header chunk");
  ImageHeader h;
  h.status = ImageDecodeStatus::Ok;
  h.format = ImageFormat::Png;
  h.width = BigEndian32(bytes.data() + 16);
  h.height = BigEndian32(bytes.data() + 20);
  // Sizes are kept as int during decoding, so a value above INT_MAX would turn negative there.
  if (h.width == 0 || h.height == 0 || h.width > INT_MAX || h.height > INT_MAX)
    return HeaderFailure(ImageFormat::Png, "a PNG header with the size " + SizeText(h.width, h.height));
  return h;
}

// State of one PNG decode. libpng keeps pointers to this object for reading and for errors, so it
// must stay in place until the read struct is destroyed.
struct PngJob {
  std::span<const std::uint8_t> bytes;
  // Never greater than bytes.size(), which keeps the subtraction in PngRead from wrapping.
  std::size_t offset = 0;
  ImageLimits limits;
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Filled by RunPng and usable only while RunPng is still on the call stack.
  std::jmp_buf jump;
  // A fixed array, so PngError can write its message without allocating just before it jumps.
  char error[256] = "";
  int width = 0;
  int height = 0;
  std::vector<Engine::Color32> pixels;
  // One pointer per row into `pixels`, which therefore must not be resized while libpng is using
  // them.
  std::vector<png_bytep> rows;
};

void PngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below runs only when enough bytes are left.
  if (length > job->bytes.size() - job->offset) png_error(png, "the file ends early");
  std::memcpy(out, job->bytes.data() + job->offset, length);
  job->offset += length;
}

// libpng requires that an error handler never returns. The text is saved first, because the
// message may not outlive the jump.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::snprintf(job->error, sizeof(job->error), "%s", message ? message : "unknown reason");
  std::longjmp(job->jump, 1);
}

// Warnings are dropped; without a handler of ours libpng would print them.
void PngWarning(png_structp, png_const_charp) {}

// The setjmp lives here and every value it must outlive lives in `job`,
// outside this frame.
bool RunPng(PngJob& job) {
  // Returns 0 when the jump point is set and 1 when PngError comes back to it. Locals with
  // destructors should stay out of this function, since longjmp does not run them.
  if (setjmp(job.jump)) return false;
  png_set_read_fn(job.png, &job, PngRead);
  // Makes libpng itself refuse oversized sides while it reads the header; the Allow test below
  // adds the limit on the total number of pixels.
  png_set_user_limits(job.png, static_cast<png_uint_32>(job.limits.maxSide), static_cast<png_uint_32>(job.limits.maxSide));
  png_set_chunk_malloc_max(job.png, kMaxPngChunkBytes);
  png_read_info(job.png, job.info);
  job.width = static_cast<int>(png_get_image_width(job.png, job.info));
  job.height = static_cast<int>(png_get_image_height(job.png, job.info));
  if (!job.limits.Allow(job.width, job.height)) png_error(job.png, "the image is larger than allowed");

  // Up to png_read_update_info these queries describe the file as stored, so the choices below do
  // not influence one another.
  const png_byte colorType = png_get_color_type(job.png, job.info);
  // The steps from here on bring any kind of PNG to 8-bit RGBA. A 2-bit grey picture without
  // transparency is widened to 8 bits, spread to three channels and given an alpha of 255.
  if (png_get_bit_depth(job.png, job.info) == 16) png_set_strip_16(job.png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job.png);
  if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(job.png, job.info) < 8)
    png_set_expand_gray_1_2_4_to_8(job.png);
  if (png_get_valid(job.png, job.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(job.png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(job.png);
  // A filler is added only where no alpha exists, neither as a channel nor as a tRNS chunk;
  // otherwise a fifth byte per pixel would result.
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(job.png, job.info, PNG_INFO_tRNS))
    png_set_filler(job.png, 0xFF, PNG_FILLER_AFTER);
  // Lets libpng combine the passes of an interlaced file, which works here because png_read_image
  // is given all rows at once.
  png_set_interlace_handling(job.png);
  png_read_update_info(job.png, job.info);
  // libpng writes as many bytes as its own row size says, so a mismatch with the rows below would
  // overrun them.
  if (png_get_rowbytes(job.png, job.info) != static_cast<png_size_t>(job.width) * 4u)
    png_error(job.png, "an unexpected pixel layout");

  // Rows come top first; textures keep the bottom row first.
  job.pixels.resize(static_cast<std::size_t>(job.width) * static_cast<std::size_t>(job.height));
  job.rows.resize(static_cast<std::size_t>(job.height));
  // For a height of 3, row 0 of the file goes to row 2 in memory, row 1 stays and row 2 goes to
  // row 0, so no flip is needed afterwards.
  for (int y = 0; y < job.height; ++y)
    job.rows[static_cast<std::size_t>(y)] = reinterpret_cast<png_bytep>(
        job.pixels.data() + static_cast<std::size_t>(job.height - 1 - y) * static_cast<std::size_t>(job.width));
  png_read_image(job.png, job.rows.data());
  // Chunks after the pixels (text, time) are not needed; a file cut after
  // its last pixel is still a whole picture.
  return true;
}

DecodedImage DecodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  PngJob job;
  job.bytes = bytes;
  job.limits = limits;
  // The job is passed as the error pointer, where PngError finds it again.
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngError, PngWarning);
  if (!job.png) return Refuse(ImageDecodeStatus::NotAnImage, "the PNG decoder could not start");
  job.info = png_create_info_struct(job.png);
  const bool ok = job.info && RunPng(job);
  // Reached after success and after a jump alike, so libpng's memory is released on both paths.
  // The pixels belong to the job and survive this.
  png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
  if (!ok) return Refuse(ImageDecodeStatus::NotAnImage, std::string("the PNG data is damaged (") + job.error + ")");
  return Finish(job.width, job.height, std::move(job.pixels));
}

// ---- JPEG (libjpeg-turbo) ---------------------------------------------------------

struct JpegJob {
  std::span<const std::uint8_t> bytes;
  ImageLimits limits;
  // Stops RunJpeg after the size has been read, before limits are checked or pixels allocated.
  bool headerOnly = false;
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  // Tells RunJpegJob whether there is a decompressor to destroy.
  bool created = false;
  std::jmp_buf jump;
  char error[JMSG_LENGTH_MAX] = "";
  int width = 0;
  int height = 0;
  std::vector<Engine::Color32> pixels;
  // Holds a single row of CMYK samples; stays empty for other pictures.
  std::vector<JSAMPLE> cmykRow;
};

// Replaces libjpeg's default handler, which would end the whole process. Like the PNG handler it
// must not return.
[[noreturn]] void JpegFail(j_common_ptr common) {
  auto* job = static_cast<JpegJob*>(common->client_data);
  (*common->err->format_message)(common, job->error);
  std::longjmp(job->jump, 1);
}

// Warnings mean damaged data that the library would fill in with grey (a
// file cut short among them); only stray bytes between markers are harmless.
void JpegMessage(j_common_ptr common, int level) {
  // Negative levels are warnings, the others trace messages, which are ignored. After this call
  // libjpeg would simply go on decoding, so the failure has to be raised here.
  if (level < 0 && common->err->msg_code != JWRN_EXTRANEOUS_DATA) JpegFail(common);
}

void JpegProgress(j_common_ptr common) {
  auto* info = reinterpret_cast<j_decompress_ptr>(common);
  // The scan number grows as libjpeg works through the file, so the decode stops once the limit is
  // passed instead of after the last scan.
  if (info->input_scan_number > kMaxJpegScans) {
    auto* job = static_cast<JpegJob*>(common->client_data);
    std::snprintf(job->error, sizeof(job->error), "more than %d scans", kMaxJpegScans);
    std::longjmp(job->jump, 1);
  }
}

bool RunJpeg(JpegJob& job) {
  if (setjmp(job.jump)) return false;
  // Fills the table with the library's defaults, so it has to come before our two handlers are put
  // in.
  job.info.err = jpeg_std_error(&job.errors);
  job.errors.error_exit = JpegFail;
  job.errors.emit_message = JpegMessage;
  jpeg_create_decompress(&job.info);
  job.created = true;
  job.info.client_data = &job;
  // The memory manager is made by jpeg_create_decompress, so its limit cannot be set any earlier.
  job.info.mem->max_memory_to_use = kMaxJpegWorkingMemory;
  jpeg_mem_src(&job.info, job.bytes.data(), static_cast<unsigned long>(job.bytes.size()));
  jpeg_read_header(&job.info, TRUE);
  job.width = static_cast<int>(job.info.image_width);
  job.height = static_cast<int>(job.info.image_height);
  if (job.headerOnly) return true;
  if (!job.limits.Allow(job.width, job.height)) {
    std::snprintf(job.error, sizeof(job.error), "the image is larger than allowed");
    return false;
  }

  // libjpeg does not convert CMYK to RGB. It can turn YCCK into CMYK, so both are fetched as CMYK
  // and converted in the loop below; the rest arrives as RGBA with an alpha of 255.
  const bool cmyk = job.info.jpeg_color_space == JCS_CMYK || job.info.jpeg_color_space == JCS_YCCK;
  job.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  // Installed ahead of jpeg_start_decompress, because that call already reads through all the
  // scans of a progressive file.
  job.progress.progress_monitor = JpegProgress;
  job.info.progress = &job.progress;
  jpeg_start_decompress(&job.info);
  // Rows are written straight into `pixels`, so the output must have exactly the size allocated
  // below and four bytes a pixel.
  if (static_cast<int>(job.info.output_width) != job.width || static_cast<int>(job.info.output_height) != job.height ||
      job.info.output_components != 4) {
    std::snprintf(job.error, sizeof(job.error), "an unexpected pixel layout");
    return false;
  }
  job.pixels.resize(static_cast<std::size_t>(job.width) * static_cast<std::size_t>(job.height));
  if (cmyk) job.cmykRow.resize(static_cast<std::size_t>(job.width) * 4u);
  while (job.info.output_scanline < job.info.output_height) {
    // Read before the row is decoded, since jpeg_read_scanlines moves output_scanline on.
    const auto y = static_cast<std::size_t>(job.info.output_scanline);
    // The rows are placed in reverse, so file row 0 ends up last in memory.
    Engine::Color32* target = job.pixels.data() + (static_cast<std::size_t>(job.height) - 1 - y) * job.width;
    JSAMPROW row = cmyk ? job.cmykRow.data() : reinterpret_cast<JSAMPROW>(target);
    if (jpeg_read_scanlines(&job.info, &row, 1) != 1) {
      std::snprintf(job.error, sizeof(job.error), "the picture data ends early");
      return false;
    }
    if (cmyk) {
      // Stored inverted, as Adobe's encoders write it.
      for (int x = 0; x < job.width; ++x) {
        const JSAMPLE* p = job.cmykRow.data() + static_cast<std::size_t>(x) * 4u;
        // With inverted samples 255 means no ink, so a colour is its sample times the black sample
        // over 255. For 255, 128, 0 and black 128 the result is 128, 64, 0.
        const unsigned k = p[3];
        target[x] = {static_cast<std::uint8_t>(p[0] * k / 255u), static_cast<std::uint8_t>(p[1] * k / 255u),
                     static_cast<std::uint8_t>(p[2] * k / 255u), 255};
      }
    }
  }
  // What follows the last scan (the end marker) is not needed.
  return true;
}

// What is left of a JpegJob once libjpeg is done. The job itself cannot be handed on, because the
// library's structs in it point to other parts of the same object.
struct JpegOutcome {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::string error;
  std::vector<Engine::Color32> pixels;
};

JpegOutcome RunJpegJob(std::span<const std::uint8_t> bytes, const ImageLimits& limits, bool headerOnly) {
  JpegJob job;
  job.bytes = bytes;
  job.limits = limits;
  job.headerOnly = headerOnly;
  JpegOutcome out;
  out.ok = RunJpeg(job);
  // Runs whether or not decoding succeeded, since a jump out of libjpeg leaves its memory
  // allocated.
  if (job.created) jpeg_destroy_decompress(&job.info);
  out.width = job.width;
  out.height = job.height;
  out.error = job.error;
  out.pixels = std::move(job.pixels);
  return out;
}

ImageHeader JpegHeader(std::span<const std::uint8_t> bytes) {
  // Default limits will do, as they are not consulted when only the header is read.
  JpegOutcome outcome = RunJpegJob(bytes, {}, true);
  if (!outcome.ok) return HeaderFailure(ImageFormat::Jpeg, "the JPEG header is damaged (" + outcome.error + ")");
  ImageHeader h;
  h.status = ImageDecodeStatus::Ok;
  h.format = ImageFormat::Jpeg;
  h.width = outcome.width;
  h.height = outcome.height;
  return h;
}

DecodedImage DecodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  JpegOutcome outcome = RunJpegJob(bytes, limits, false);
  if (!outcome.ok) return Refuse(ImageDecodeStatus::NotAnImage, "the JPEG data is damaged (" + outcome.error + ")");
  return Finish(outcome.width, outcome.height, std::move(outcome.pixels));
}

// ---- BMP, TGA, GIF (stb_image, built for these three only) -------------------------

std::string StbReason() {
  // stb gives no reason when none of its calls has failed yet, as when StbHeader turns a file away
  // by its length alone.
  const char* reason = stbi_failure_reason();
  return reason ? reason : "unknown reason";
}

ImageFormat StbFormat(std::span<const std::uint8_t> bytes) {
  if (StartsWith(bytes, "BM")) return ImageFormat::Bmp;
  if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) return ImageFormat::Gif;
  // Anything unrecognised ends up here too, so this is a guess that stb has to confirm by
  // accepting the header.
  return ImageFormat::Tga;  // the one format without a signature
}

ImageHeader StbHeader(std::span<const std::uint8_t> bytes) {
  int width = 0;
  int height = 0;
  int channels = 0;
  const ImageFormat format = StbFormat(bytes);
  // stb takes the length as an int, so the size is tested first and a larger file never reaches
  // the cast.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX) ||
      !stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels))
    return HeaderFailure(ImageFormat::Unknown, "not an image we can decode (" + StbReason() + ")");
  ImageHeader h;
  h.status = ImageDecodeStatus::Ok;
  h.format = format;
  h.width = width;
  h.height = height;
  return h;
}

// The fewest bytes a BMP or TGA of this size can have: stb fills what is
// missing with black, so a short file would decode "fine" at full cost.
std::uint64_t FewestBytes(std::span<const std::uint8_t> bytes, const ImageHeader& h) {
  // A result of 0 means that no minimum is known, so the caller's test then lets the file through
  // to its decoder.
  const auto pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
  if (h.format == ImageFormat::Tga && bytes.size() >= 18) {
    // Bits per pixel rounded up to whole bytes: 15 and 16 bits take 2, 24 bits take 3.
    const std::uint64_t pixelBytes = (bytes[16] + 7u) / 8u;
    // The fixed 18 bytes, the ID text and the colour map if there is one: no ID and 256 map
    // entries of 24 bits give 18 + 768 = 786.
    const std::uint64_t header = 18u + bytes[0] + (bytes[1] ? LittleEndian16(&bytes[5]) * ((bytes[7] + 7u) / 8u) : 0u);
    const unsigned type = bytes[2];
    if (type >= 1 && type <= 3) return header + pixels * pixelBytes;
    // Run-length packets hold at most 128 pixels each.
    if (type >= 9 && type <= 11) return header + (pixels + 127u) / 128u * (1u + pixelBytes);
  }
  if (h.format == ImageFormat::Bmp && bytes.size() >= 30) {
    const std::uint32_t infoSize = LittleEndian32(&bytes[14]);
    // The old 12-byte info header keeps the bit depth at byte 24, the longer ones at byte 28.
    const std::uint32_t bitsPerPixel = LittleEndian16(infoSize == 12 ? &bytes[24] : &bytes[28]);
    const std::uint32_t compression = infoSize >= 40 && bytes.size() >= 34 ? LittleEndian32(&bytes[30]) : 0u;
    // These two kinds store plain rows, whose size can be worked out. Run-length data has no such
    // fixed size and falls through to 0.
    if (compression == 0 || compression == 3) {
      // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, which round up to 12 bytes.
      // The headers are not counted, so the result stays a lower bound.
      const std::uint64_t rowBytes = (static_cast<std::uint64_t>(h.width) * bitsPerPixel + 31u) / 32u * 4u;
      return rowBytes * static_cast<std::uint64_t>(h.height);
    }
  }
  return 0;
}

// stb reads through these, so a read past the last byte (which stb answers
// with zeros and decodes on) is noticed.
struct StbSource {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
  bool ranOut = false;

  static int Read(void* user, char* data, int size) {
    auto* s = static_cast<StbSource*>(user);
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(size, 0)), s->bytes.size() - s->offset);
    // Getting fewer bytes than asked for is normal when stb fills its buffer near the end. Only a
    // request that gets nothing at all shows that it wanted more than the file has.
    if (n == 0 && size > 0) s->ranOut = true;
    std::memcpy(data, s->bytes.data() + s->offset, n);
    s->offset += n;
    return static_cast<int>(n);
  }
  static void Skip(void* user, int n) {
    auto* s = static_cast<StbSource*>(user);
    if (n < 0) {
      // Moves back, but not past the first byte. Going through long long keeps the negation valid
      // even for the lowest int.
      s->offset -= std::min(s->offset, static_cast<std::size_t>(-static_cast<long long>(n)));
    } else if (static_cast<std::size_t>(n) > s->bytes.size() - s->offset) {
      // Stops at the end instead of beyond it, which keeps `offset` within the bytes for the
      // subtractions here and in Read.
      s->offset = s->bytes.size();
      s->ranOut = true;
    } else {
      s->offset += static_cast<std::size_t>(n);
    }
  }
  static int AtEnd(void* user) {
    auto* s = static_cast<StbSource*>(user);
    return s->offset >= s->bytes.size() ? 1 : 0;
  }
};

DecodedImage DecodeWithStb(std::span<const std::uint8_t> bytes, const ImageHeader& header) {
  int width = 0;
  int height = 0;
  int channels = 0;
  StbSource source{bytes};
  const stbi_io_callbacks callbacks{&StbSource::Read, &StbSource::Skip, &StbSource::AtEnd};
  // The 4 asks for RGBA whatever the file holds; `channels` receives the file's own count and is
  // not used.
  stbi_uc* decoded = stbi_load_from_callbacks(&callbacks, &source, &width, &height, &channels, 4);
  if (!decoded) return Refuse(ImageDecodeStatus::NotAnImage, "the image data is damaged (" + StbReason() + ")");
  // stb reports success here although part of the picture was made up, so the result has to be
  // freed and refused.
  if (source.ranOut) {
    stbi_image_free(decoded);
    return Refuse(ImageDecodeStatus::NotAnImage, "the image data ends early");
  }
  // The limits were checked against the header's size, so a picture of any other size has not
  // passed them.
  if (width != header.width || height != header.height) {
    stbi_image_free(decoded);
    return Refuse(ImageDecodeStatus::NotAnImage, "the image header and its data disagree about its size");
  }
  // stb hands rows top first; textures keep the bottom row first.
  std::vector<Engine::Color32> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4u;
  // Copies whole rows in reverse order: for a height of 3, row 0 of the texture is row 2 from stb.
  for (int y = 0; y < height; ++y)
    std::memcpy(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                decoded + static_cast<std::size_t>(height - 1 - y) * rowBytes, rowBytes);
  stbi_image_free(decoded);
  return Finish(width, height, std::move(pixels));
}

}  // namespace

bool ImageLimits::Allow(std::int64_t width, std::int64_t height) const {
  // The product comes last, after both sides have passed their limits. A picture can fit on each
  // side and still have too many pixels in all.
  return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide && width <= Engine::Texture2D::kMaxSize &&
         height <= Engine::Texture2D::kMaxSize && width * height <= maxPixels;
}

ImageHeader ReadImageHeader(std::span<const std::uint8_t> bytes) {
  // Tested first, so the readers below always have at least one byte.
  if (bytes.empty()) return HeaderFailure(ImageFormat::Unknown, "no bytes to decode");
  if (StartsWith(bytes, kPngSignature)) return PngHeader(bytes);
  if (StartsWith(bytes, "\xFF\xD8\xFF")) return JpegHeader(bytes);
  // The fallback, because TGA has no signature to look for; unknown data is refused there by stb.
  return StbHeader(bytes);
}

DecodedImage DecodeImageBytes(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  if (bytes.size() > kMaxEncodedBytes)
    return Refuse(ImageDecodeStatus::TooLarge, "the encoded image is larger than " +
                                                   std::to_string(kMaxEncodedBytes / (1024u * 1024u)) + " MiB");
  // Costs no pixel memory: the PNG size is read by hand and the other readers stop after the
  // header.
  const ImageHeader header = ReadImageHeader(bytes);
  if (header.status != ImageDecodeStatus::Ok) return Refuse(ImageDecodeStatus::NotAnImage, header.error);
  if (!limits.Allow(header.width, header.height))
    return Refuse(ImageDecodeStatus::TooLarge, "the image is " + SizeText(header.width, header.height) +
                                                   "; a picture may be at most " + std::to_string(limits.maxSide) +
                                                   " pixels a side and " + std::to_string(limits.maxPixels) +
                                                   " pixels in all");
  // Catches a tiny file that claims a huge picture before its pixels are allocated. Of the formats
  // handled here, BMP and TGA can fail this test.
  if (FewestBytes(bytes, header) > bytes.size())
    return Refuse(ImageDecodeStatus::NotAnImage, "the file is too short for the " +
                                                     SizeText(header.width, header.height) + " pixels it claims");
  switch (header.format) {
    case ImageFormat::Png: return DecodePng(bytes, limits);
    case ImageFormat::Jpeg: return DecodeJpeg(bytes, limits);
    // BMP, GIF and TGA; the header goes along so that the decoded size can be compared with it.
    default: return DecodeWithStb(bytes, header);
  }
}

DecodedImage DecodeImageFile(const std::filesystem::path& file, const ImageLimits& limits) {
  std::error_code ec;
  // Directories are refused here as well as missing files. The error code version is used so that
  // a failed lookup does not throw.
  if (!std::filesystem::is_regular_file(file, ec))
    return Refuse(ImageDecodeStatus::ReadFailed, "cannot read " + file.string() + ": no such file");
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  // Looks at the size before the file is read into memory. If the size cannot be found the read
  // goes ahead, and DecodeImageBytes tests the length again.
  if (!ec && size > kMaxEncodedBytes)
    return Refuse(ImageDecodeStatus::TooLarge, file.filename().string() + ": the encoded image is larger than " +
                                                   std::to_string(kMaxEncodedBytes / (1024u * 1024u)) + " MiB");
  std::ifstream in(file, std::ios::binary);
  if (!in) return Refuse(ImageDecodeStatus::ReadFailed, "cannot open " + file.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Refuse(ImageDecodeStatus::ReadFailed, "cannot read " + file.string());
  DecodedImage out = DecodeImageBytes(bytes, limits);
  // The file name without folder or extension: "hills.tga" gives "hills".
  if (out.texture) out.texture->name = file.stem().string();
  // The decoder does not know where the bytes came from, so the file name is put in front of its
  // message here.
  if (!out.error.empty()) out.error = file.filename().string() + ": " + out.error;
  return out;
}

}  // namespace Mirvel::Platform::Media
