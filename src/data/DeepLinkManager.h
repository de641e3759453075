// DeepLinkManager: opens a shared tour from a link the platform hands over
// (Platform::Device::DeepLinks): it waits for a cloud sign-in, loads the
// tour of the link's share code as a Traveller through the share-code
// handler, and when the link names a station makes it current and enters it
// through the station-entry gate. The link is kept in "deeplinkURL" so the
// shared tour opens again at the next start, until a login removes it.
//
// A link is outside input. Only the app's own scheme ("<urlScheme>://...")
// and the share site's address (TourShareUrlPrefix) are accepted; the code
// must be a usable share code and the station id plain; anything else is
// refused with one "Deep link refused: ..." log line and changes nothing.
// The wait for a sign-in is bounded (kSignInWaitSeconds) as is the wait for
// the location service before a station is entered; the share-code handler
// bounds its own waits and asks before replacing someone's own tour.
//
// Owner: the main scene (one instance; a second one removes itself). The
// neighbours are hooks the scene builder sets, each may be none.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/IUserCodeDatabaseHandler.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/WeakPtr.h"
#include "frame/Singleton.h"

namespace Mirvel::Data {

class CloudBackendHandler;
class DatabaseManager;
class ILoginState;
class StationRecord;

// The share site's base address followed by "/portal?"; the deployment's.
std::string TourShareUrlPrefix(std::string_view shareSiteBase);

struct DeepLinkCollaborators {
  std::string urlScheme;       // the project's own scheme, without "://"; empty: none accepted
  std::string shareUrlPrefix;  // TourShareUrlPrefix of the deployment; empty: none accepted
  Engine::WeakPtr<CloudBackendHandler> cloud;
  // A successful login removes the stored link (the account's own tour wins).
  Engine::WeakPtr<ILoginState> loginState;
  std::function<DatabaseManager*()> databaseManager;
  std::function<void(bool visible)> showLoadingScreen;
  // Login, idle, settings and loading screens hidden; the point-of-interest panel filled and shown.
  std::function<void()> hideViews;
  // The location service runs or its permission was denied.
  std::function<bool()> locationReady;
  // Manually selected, recorded by the gate, made current with its change event.
  std::function<void(std::shared_ptr<StationRecord>)> selectStation;
  std::function<void()> findActiveStationMarker;
  // The station-entry gate; answers once whether the station was entered.
  std::function<void(std::function<void(bool entered)>)> enterStation;
  // "Popup.TourSharing.StationError.Title" / ".Message" with one "Button.OK".
  std::function<void()> showStationErrorPopup;
};

class DeepLinkManager : public Core::Helpers::Singleton<DeepLinkManager> {
 public:
  static constexpr const char* kPrefsKey = "deeplinkURL";
  static constexpr double kSignInWaitSeconds = 20.0;
  static constexpr double kLocationWaitSeconds = 10.0;
  static constexpr std::size_t kMaxLinkLength = 2048;
  static constexpr std::size_t kMaxStationIdLength = 32;

  struct ParsedLink {
    std::string userCode;
    std::string stationId;  // empty: none named
  };
  // The code and station of an acceptable link, or none with the reason.
  static std::optional<ParsedLink> ParseLink(std::string_view url, std::string_view urlScheme,
                                             std::string_view shareUrlPrefix, std::string* whyRefused = nullptr);

  // Set by the scene builder before the manager wakes.
  DeepLinkCollaborators links;
  std::shared_ptr<IUserCodeDatabaseHandler> tourSharingHandler;

  std::string deeplinkURL;
  std::string currentlyActivatedURL;
  bool isActivatingDeepLinkURL = false;
  // A link was opened to its end (tour loaded or not), with whether its tour loaded.
  Engine::Event<bool> OnDeepLinkOpened;

  void OnDeepLinkActivated(const std::string& url);
  void OpenTourFromUserCode(const std::string& code, const std::string& stationId);
  void HideViews();

 protected:
  void OnAwake() override;
  void Start() override;
  void OnDestroyed() override;

 private:
  Engine::Routine OpenRoutine(std::string code, std::string stationId);
  Engine::Routine EnterRoutine(std::shared_ptr<StationRecord> station);
  void ShowLoading(bool visible);

  Engine::EventToken platformLinks_;
  Engine::EventToken logins_;
};

}  // namespace Mirvel::Data
