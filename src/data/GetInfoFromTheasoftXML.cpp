/*
 * Fills the texts from a kept copy of the feed or from a fresh download. OnEnable has a worker
 * judge and read the copy; if it is too old or cannot be loaded, Download fetches the feed, and a
 * second worker step parses and stores it. Both paths end in Show on the component. The clock is
 * read before each worker step and passed in, so the workers do not touch the component or the
 * world.
 */
#include "data/GetInfoFromTheasoftXML.h"

#include <chrono>
#include <optional>
#include <system_error>
#include <utility>

#include "engine/Log.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/net/NetServices.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Data {
namespace {

// An unreadable time becomes 0, which counts as very old and so leads to a download.
std::int64_t FileMillis(const std::filesystem::path& path) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return 0;
  const auto system = std::chrono::file_clock::to_sys(written);
  return std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
}

// Sets the time that FileMillis reads later. The age is measured by the app's clock, which need
// not agree with the one the file system uses when writing.
void StampFile(const std::filesystem::path& path, std::int64_t unixMillis) {
  const std::chrono::sys_time<std::chrono::milliseconds> moment{std::chrono::milliseconds(unixMillis)};
  std::error_code error;
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(moment), error);
}

struct Cached {
  // Tells that the copy was young enough and could be loaded; whether its content made sense is in
  // the choice.
  bool fresh = false;
  EventsFeedChoice choice;
};

}  // namespace

std::filesystem::path GetInfoFromTheasoftXML::FilePath() const { return GetWorld().DataFolder() / kFileName; }

std::string GetInfoFromTheasoftXML::FeedAddress() const {
  // Trailing slashes are cut because kFeedPath starts with one, so a site ends up with a single
  // slash before the path however it was entered.
  std::string site = feedSite;
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site + kFeedPath;
}

void GetInfoFromTheasoftXML::OnEnable() {
  if (download_.IsPending()) return;  // its answer will fill the texts
  Engine::World& world = GetWorld();
  const std::int64_t now = world.GetClock().UnixMillisNow();
  const Engine::DateTime nowLocal = world.GetClock().LocalNow();
  world.PostWork(
      [path = FilePath(), now, nowLocal]() {
        Cached cached;
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) return cached;
        // A copy exactly 24 hours old still counts as fresh.
        if (FileMillis(path) < now - kMaxAgeMillis) return cached;
        std::optional<std::string> text = Platform::Storage::ReadWholeFile(path);
        if (!text) return cached;
        cached.fresh = true;
        // The choice is made anew from the kept feed each time, so an event drops out once its day
        // has come, without a download.
        cached.choice = ChooseNextEvent(*text, nowLocal);
        return cached;
      },
      [this](Cached cached) {
        if (cached.fresh)
          Show(cached.choice);
        else
          Download();
      },
      Anchor().Flag());
}

void GetInfoFromTheasoftXML::Download() {
  // Asked again because two quick enables can both start a cache check before either has begun a
  // download.
  if (download_.IsPending()) return;
  if (feedSite.empty()) {
    Engine::Log::Warning("GetInfoFromTheasoftXML: no events feed address is set");
    return;
  }
  Platform::Net::NetServices* net = Platform::Net::NetServices::Current();
  if (!net) return;
  Platform::Net::HttpRequest request;
  request.url = FeedAddress();
  request.maxResponseBytes = kMaxFeedBytes;
  // The completion uses this component directly, so the request carries its flag; a client such as
  // EmbeddedCmsFilesClient checks the flag before it calls back.
  request.owner = Anchor().Flag();
  download_ = net->Http()->Send(std::move(request), [this](Platform::Net::HttpResponse response) {
    if (!response.Succeeded()) {
      Engine::Log::Warning("GetInfoFromTheasoftXML: the events feed could not be downloaded: " +
                           (response.errorText.empty() ? std::to_string(response.statusCode) : response.errorText));
      return;
    }
    Engine::World& world = GetWorld();
    const std::int64_t now = world.GetClock().UnixMillisNow();
    // The kept copy is replaced only by a feed that reads, so a broken
    // answer never costs the last good one.
    world.PostWork(
        [path = FilePath(), body = std::move(response.body), now, nowLocal = world.GetClock().LocalNow()]() {
          EventsFeedChoice choice = ChooseNextEvent(body, nowLocal);
          // Returns before the write, and Show then logs the reason.
          if (choice.result == EventsFeedReadResult::Unreadable) return choice;
          const std::string error = Platform::Storage::WriteAtomically(path, body);
          if (!error.empty()) {
            // The result stays Found or NoEvent, so a full disk costs the kept copy but not the
            // announcement.
            choice.error = "the events feed could not be kept: " + error;
            return choice;
          }
          // Must follow the write, which would otherwise set a new time on the file.
          StampFile(path, now);
          return choice;
        },
        [this](EventsFeedChoice choice) {
          // Unreadable is left out here because Show logs it, and it would appear twice.
          if (!choice.error.empty() && choice.result != EventsFeedReadResult::Unreadable)
            Engine::Log::Warning("GetInfoFromTheasoftXML: " + choice.error);
          Show(choice);
        },
        Anchor().Flag());
  });
}

void GetInfoFromTheasoftXML::Show(const EventsFeedChoice& choice) {
  if (choice.result == EventsFeedReadResult::Unreadable) {
    Engine::Log::Error("GetInfoFromTheasoftXML: " + choice.error);
    return;
  }
  // The initial text belongs to the date alone. Without an event, the title and venue are
  // therefore cleared and the date field carries the notice.
  std::string title, venue, date = kNoEventsText;
  if (choice.event) {
    title = choice.event->title;
    venue = VenueText(choice.event->venueName);
    date = DateText(*choice.event, Platform::Localization::LocalizationManager::Of(GetWorld()).CurrentCulture());
  }
  if (Engine::Text* text = titleText.Get()) text->SetText(title);
  if (Engine::Text* text = productionTypeText.Get()) text->SetText(venue);
  if (Engine::Text* text = dateText.Get()) text->SetText(date);
  // Counted before the event is raised, so a listener that asks Shows() sees the new number. Both
  // happen even if some of the text fields are gone.
  ++shows_;
  OnShown.Raise();
}

}  // namespace Mirvel::Data
