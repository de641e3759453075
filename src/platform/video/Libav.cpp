/*
 * Opens four FFmpeg libraries with dlopen and fills a table of function pointers from them. The
 * load runs once, inside the static of Libraries(), and its outcome, table or error text, is
 * shared by every caller. PreloadLibav only triggers that same load early, so a Libav() call
 * arriving meanwhile waits for it.
 */
#include "platform/video/Libav.h"

#include <dlfcn.h>

#include <mutex>
#include <thread>


namespace Mirvel::Platform::Video {

namespace {

struct Loaded {
  LibavApi api;
  bool ok = false;
  std::string error;
};

// The major versions of the headers we were built against: a library of
// another major version would not match these declarations.
std::string SoName(const char* library, int major) {
  // For example, "avutil" with major 7 gives "libavutil.so.7".
  return "lib" + std::string(library) + ".so." + std::to_string(major);
}

Loaded Load() {
  Loaded loaded;
  struct Library {
    const char* name;
    int major;
    void* handle = nullptr;
  };
  Library avutil{"avutil", LIBAVUTIL_VERSION_MAJOR};
  Library avcodec{"avcodec", LIBAVCODEC_VERSION_MAJOR};
  Library avformat{"avformat", LIBAVFORMAT_VERSION_MAJOR};
  Library swscale{"swscale", LIBSWSCALE_VERSION_MAJOR};
  for (Library* library : {&avutil, &avcodec, &avformat, &swscale}) {
    const std::string soname = SoName(library->name, library->major);
    // RTLD_NOW binds every symbol here, so a missing dependency shows up as a load error and not
    // in the middle of a later call.
    library->handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library->handle) {
      const char* why = dlerror();
      loaded.error = "the video library " + soname + " could not be loaded: " + (why ? why : "unknown error");
      return loaded;
    }
  }
// The return leaves Load() itself at the first missing function, with ok still false; decltype
// takes each pointer's type from the FFmpeg headers.
#define MIRVEL_LIBAV_RESOLVE(library, function)                                                         \
  loaded.api.function = reinterpret_cast<decltype(&::function)>(dlsym(library.handle, #function));      \
  if (!loaded.api.function) {                                                                           \
    loaded.error = "the video library " + SoName(library.name, library.major) + " has no " #function;  \
    return loaded;                                                                                      \
  }
  MIRVEL_LIBAV_FUNCTIONS(MIRVEL_LIBAV_RESOLVE)
#undef MIRVEL_LIBAV_RESOLVE
  loaded.ok = true;
  return loaded;
}

const Loaded& Libraries() {
  // Never unloaded: codecs keep static state that outlives any one user.
  static const Loaded loaded = Load();
  return loaded;
}

// Joined when the process exits, so no load is cut off half-way.
struct Preloader {
  std::thread thread;
  ~Preloader() {
    if (thread.joinable()) thread.join();
  }
};

}  // namespace

void PreloadLibav() {
  static std::once_flag once;
  std::call_once(once, [] {
    static Preloader preloader;
    preloader.thread = std::thread([] { Libraries(); });
  });
}

// A failed load is remembered too: later calls give the same error without trying again.
const LibavApi* Libav(std::string* error) {
  const Loaded& loaded = Libraries();
  if (!loaded.ok) {
    if (error) *error = loaded.error;
    return nullptr;
  }
  return &loaded.api;
}

// Dereferences the table unchecked, so a call after a failed load would follow a null pointer.
const LibavApi& Av() { return *Libav(); }

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  Av().av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace Mirvel::Platform::Video
