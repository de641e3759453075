// IUserCodeDatabaseHandler: what the share link and the deep links need of
// tour sharing: a guide account's share code, a new code for the signed-in
// guide, and the tour database of a code loaded as a Traveller.
// TourSharing::Results are the outcomes of these operations.
// Thread rules: main thread only; every callback comes later, once.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Mirvel::Data {

namespace TourSharing {
enum class Results : int { Success = 0, Failure = 1, NotLoggedIn = 2, NotFound = 3 };
const char* ToString(Results result);
}  // namespace TourSharing

// Carries nothing; kept so the generation's signature can grow.
struct UserCodePrefs {};

class IUserCodeDatabaseHandler {
 public:
  using CodeCallback = std::function<void(TourSharing::Results, const std::optional<std::string>& code)>;
  using ResultCallback = std::function<void(TourSharing::Results)>;

  virtual ~IUserCodeDatabaseHandler() = default;
  virtual void GetUserCodeForUser(const std::string& email, CodeCallback callback) = 0;
  virtual void GenerateNewUserCode(const UserCodePrefs& prefs, CodeCallback callback) = 0;
  virtual void LoadDatabaseFromUserCode(const std::string& userCode, ResultCallback callback) = 0;
};

}  // namespace Mirvel::Data
