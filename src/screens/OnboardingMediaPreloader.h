// OnboardingMediaPreloader: copies the onboarding pages' videos (".mp4") or
// preview pictures (".jpg") into the data folder, so that later runs play
// them from there. The cache file of an entry is the data folder + its name
// + the ending, so every entry needs a plain file name of its own.
//
// What a cache file may hold: only the body of a 2xx answer whose length
// matches its Content-Length (when given). The body goes to a temporary file
// beside the cache file and is renamed over it only then, so a broken, cut or
// refused answer leaves no cache file (nor destroys the one there) and the
// entry is fetched again at the next start. A cached file is used at once;
// a HEAD request then checks it, and a size other than the server's
// Content-Length, or a Last-Modified later than the file's own time, fetches
// it again (a fetched file takes the server's Last-Modified as its time).
//
// One request at a time, each with a 3 s time-out; the first failure ends the
// run (the rest is tried at the next start). Owner: its node. Thread rules:
// main thread only.
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "platform/net/HttpRequestHandle.h"

namespace Mirvel::Platform::Net {
struct HttpResponse;
}

namespace Mirvel::Screens {

class OnboardingMediaPreloader : public Engine::Component {
 public:
  static constexpr double kTimeoutSeconds = 3.0;

  struct Entry {
    std::string name;           // the page's name: the cache key
    std::string addressOrTerm;  // a web address, or a term translating to one
  };

  std::string fileEnding = ".mp4";
  bool downloadOnStart = true;
  std::vector<Entry> entries;

  // The local file of an address, or an empty path.
  std::filesystem::path GetPathFromUrl(const std::string& address) const;
  std::filesystem::path CacheFile(const Entry& entry) const;
  // Raised with the address and the file when a file is ready (cached or fetched).
  Engine::Event<const std::string&, const std::filesystem::path&> OnMediaReady;
  // Raised when the run has nothing more to do (finished or stopped by a failure).
  Engine::Event<> OnPreloadingEnded;

  // Starts a run (once per start unless called again).
  void StartPreloading();
  bool IsRunning() const { return running_; }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  struct Job {
    std::string address;
    std::filesystem::path file;
    bool checkOnly = false;
  };
  void Next();
  void Enter(const std::string& address, const std::filesystem::path& file);
  void Stop();
  void OnChecked(const Job& job, const Platform::Net::HttpResponse& answer);
  void OnFetched(const Job& job, const std::filesystem::path& temporary, const Platform::Net::HttpResponse& answer);

  std::map<std::string, std::filesystem::path> downloaded_;
  std::deque<Job> queue_;
  Platform::Net::HttpRequestHandle request_;
  bool running_ = false;
};

}  // namespace Mirvel::Screens
