// CloudBackendHandler: the app's one wrapper around the cloud backend
// (Platform::Cloud::ICloudBackend of its world): it signs the app in when it
// starts (saved credentials, a deployment's automatic-login account, or
// anonymously), raises OnCloudLoginSucceeded, moves files between the data
// folder and cloud storage, and sends the analytics events.
//
// Storage: downloads to file are queued and run one at a time, in order,
// each request's callbacks before the next starts; uploads run at once and
// may overlap. Each transfer has its own cancellation and a time-out of
// 10 s from its start (after any wait for a sign-in, which is itself
// bounded by 10 s), so one time-out never cancels another transfer. Every
// transfer ends in exactly one callback (success or failure with the real
// cause); only a caller's own empty callback is skipped.
//
// Analytics: the operations below and General::IAnalytics (the name and
// value the other subsystems send) go to the world's analytics sink, with
// at most two parameters. In a debug build (Logger build flags) nothing is
// sent.
//
// Owner: the main scene (reached through Global and the scene builder's
// handles). Thread rules: main thread only; backend results arrive on the
// main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/WeakPtr.h"
#include "frame/IAnalytics.h"
#include "platform/cloud/ICloudBackend.h"

namespace Mirvel::Data {

class DatabaseManager;
class UserManager;

// One sign-in as callers follow it: Then runs once it has ended (at once
// when it has). Ended with a user (success) or an error (failure).
class SignInOperation {
 public:
  bool IsCompleted() const { return completed_; }
  bool Succeeded() const { return completed_ && user_.has_value(); }
  const Platform::Cloud::CloudError& Error() const { return error_; }
  const std::optional<Platform::Cloud::CloudUser>& User() const { return user_; }
  void Then(std::function<void(const SignInOperation&)> next);
  void Complete(Platform::Cloud::CloudError error, std::optional<Platform::Cloud::CloudUser> user);

 private:
  bool completed_ = false;
  Platform::Cloud::CloudError error_;
  std::optional<Platform::Cloud::CloudUser> user_;
  std::vector<std::function<void(const SignInOperation&)>> next_;
};

// An automatic-login account of a client project, from the deployment's
// configuration (never from the project file, never logged).
struct AutoLoginAccount {
  std::string projectName;
  std::string userName;
  std::string password;
};

class CloudBackendHandler : public Engine::Component, public General::IAnalytics {
 public:
  using ErrorCallback = std::function<void(const Platform::Cloud::CloudError&)>;
  using SignInHandle = std::shared_ptr<SignInOperation>;

  static constexpr double kOperationTimeoutSeconds = 10.0;
  static constexpr double kSignInWaitSeconds = 10.0;
  static constexpr const char* UriFileScheme = "file://";
  static constexpr const char* kErrorPrefix = "Cloud: ";

  // Set by the scene builder.
  std::function<DatabaseManager*()> databaseManager;
  Engine::WeakPtr<UserManager> userManager;

  // State (read by other parts).
  std::string storageBucketURI = "gs://mirvel-placeholder/";
  std::string fileContents;
  std::string fileMetadataChangeString;
  bool operationInProgress = false;
  std::string persistentDataPath;
  bool signedIn = false;
  std::optional<Platform::Cloud::CloudUser> loggedinUser;
  std::vector<std::string> autoLoginProjectNames{"QTV"};
  std::vector<AutoLoginAccount> autoLoginAccounts;
  Engine::Event<> OnCloudLoginSucceeded;
  // A transfer to or from file succeeded, with the storage path, just
  // before its caller hears.
  Engine::Event<const std::string&> OnUploaded;
  Engine::Event<const std::string&> OnDownloaded;

  bool IsInitialized() const { return backend_ != nullptr; }
  bool HasAnonymousUser() const { return loggedinUser && loggedinUser->isAnonymous; }

  // Sign-in.
  void SignIn(bool tryWithSavedCredentials);
  SignInHandle SignInAnonymouslyAsync();
  SignInHandle SignInUserWithEmailAndPasswordAsync(const std::string& email, const std::string& password);
  void LoginSucceededTask(const SignInOperation& operation);
  void SignOut(bool signInAgainAnonymously);

  // Storage. Names are storage paths; local names are relative to the data
  // folder (see PathToPersistentDataPathUriString).
  void DownloadToFile(const std::string& fromFileName, const std::string& toFileName, std::function<void()> onSuccess,
                      ErrorCallback onFailure);
  void UploadFromFile(const std::string& fromFileName, const std::string& toFileName, ErrorCallback onFailure,
                      std::function<void()> onSuccess);
  void DownloadBytes(const std::string& fileName);
  void DownloadStream(const std::string& fileName);
  void UploadBytes(const std::string& fileName);
  void UploadStream(const std::string& fileName);
  void Delete(const std::string& fileName);
  void GetMetadata(const std::string& fileName);
  void UpdateMetadata(const std::string& fileName);
  void ShowDownloadUrl(const std::string& fileName);
  // An awaitable download (co_await it inside a routine, or StartRoutine it),
  // neither queued nor timed: after an anonymous sign-in when nobody is
  // signed in; its progress goes to DisplayDownloadState; on success
  // fileContents holds the file's text. Its outcome is only console lines.
  Engine::Routine DownloadToFileTask(std::string fromFileName, std::string toFileName);
  // Cancels every transfer that is running now.
  void CancelOperation();
  int QueuedDownloadCount() const { return static_cast<int>(downloadToFileQueue_.size()); }

  std::string PathToPersistentDataPathUriString(const std::string& filename) const;
  static std::string FileUriStringToPath(const std::string& uri);

  // The metadata text: "key=value" lines joined by "\n" (see the .cpp for
  // the order); ParseMetadataChange reads one back (none: no valid line).
  static std::string MetadataToString(const Platform::Cloud::CloudObjectMetadata& metadata, bool onlyChangeable);
  static std::optional<Platform::Cloud::CloudMetadataChange> ParseMetadataChange(const std::string& text);

  // Analytics.
  void SendAnalyticsEvent(const std::string& name);
  void SendAnalyticsEvent(const std::string& name, const std::string& value);
  void SendAnalyticsEvent(const std::string& name, std::int64_t value);
  void SendAnalyticsEvent(const std::string& name, double value);
  // General::IAnalytics: the other subsystems' events, by name, with the
  // parameters each event has.
  void SendAnalyticsEvent(std::string_view name, std::string_view value) override;
  void StationFinishedEvent(const std::string& stationId);
  void TimeSpentInStationAnalytics(const std::string& stationId, float seconds);
  void StationFinishedAnalytics(const std::string& stationId);
  void UnvisitedStationFinishedAnalytics(const std::string& stationId);
  void StationMarkerPressedAnalytics(const std::string& stationId);
  void EnteredARForStationAnalytics(const std::string& stationId);
  void FinishedOnboardingAnalytics(int timeSpent);
  void OnboardingVideoCompletionAnalytics(const std::string& videoClipName, int completionPercentage);
  void OnboardingProgressOnQuitAnalytics(int screen);
  void OnboardingProgressOnQuitAnalytics(const std::string& screen);
  void PermissionAnswerAnalytics(const std::string& permission, const std::string& userResponse);
  void AverageFPSAnalytics(float fps);
  void TimeSpentNavigatingAnalytics(float seconds);
  void GeofenceNotificationOpenedAnalytics(const std::string& currentStationId);
  void ScreenNameAnalytics(const std::string& screenClass);
  void LocationAnalytics() {}
  // The events without parameters (see the .cpp for the name of each).
  void GlimoModeButtonAnalytics();
  void GlimoPhotoCaptureAnalytics();
  void GlimoVideoCaptureAnalytics();
  void GlimoShareButtonAnalytics();
  void OtherStationMarkerPressedAnalytics();
  void SelectStationFromNearbyListAnalytics();
  void NextSceneAnalytics();
  void PrevSceneAnalytics();
  void CheckmarkPressedFinishedStationAnalytics();
  void TooFarAwayEventAnalytics();
  void OpenHomeModeWebsiteAnalytics();
  void TourFinishedAnalytics();
  void ARNavigationAbortedAnalytics();
  void MapLocateUserButtonPressedAnalytics();
  void CalibrationCanceledAnalytics();
  void CalibrateHelpECAOpenedAnalytics();
  void CalibrateHelpMarkersOpenedAnalytics();
  void AudioSeekForwardAnalytics();
  void AudioSeekBackwardAnalytics();
  void OpenedSettingsAnalytics();
  void ChangeLanguageAnalytics();
  void MinimizedWhileDownloadingAnalytics();
  void ExitedWhileDownloadingAnalytics();
  void EnterHomeModeAnalytics();
  void PoiCloseButtonPressedAnalytics();
  void EnabledAccessibilityModeAnalytics();
  void EcaAuthTokenErrorAnalytics();
  void EcaResolvingStartedAnalytics();
  void EcaResolvingFailedAnalytics();
  void EcaResolvingCancelledAnalytics();
  void EcaResolveLocalAnchorAnalytics();
  void EcaResolveEarthAnchorAnalytics();
  void EcaResolveLocalAndEarthAnchorAnalytics();
  void CpuThrottledSeriousAnalytics();
  void CpuThrottledCriticalAnalytics();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  struct Transfer;

  virtual void InitializeCloudBackend();
  void LogSignInTaskCompletion(const SignInOperation& operation, const std::string& operationName);
  void StartNextDownload();
  void BeginTransfer(const std::shared_ptr<Transfer>& transfer);
  void FinishTransfer(const std::shared_ptr<Transfer>& transfer, const Platform::Cloud::CloudError& error);
  void DisplayUploadState(const std::string& name, std::uint64_t transferred, std::uint64_t total) const;
  void DisplayDownloadState(const std::string& name, std::uint64_t transferred, std::uint64_t total) const;
  void LogStorageError(const Platform::Cloud::CloudError& error) const;
  void Send(Platform::Cloud::AnalyticsEvent event);
  bool IsDebugBuild() const;
  double Now() const;

  std::shared_ptr<Platform::Cloud::ICloudBackend> backend_;
  std::deque<std::shared_ptr<Transfer>> downloadToFileQueue_;
  std::shared_ptr<Transfer> runningDownload_;
  std::vector<std::shared_ptr<Transfer>> transfers_;  // started or waiting for a sign-in
};

}  // namespace Mirvel::Data
