// SimulatedPermissions: the permission side of the simulated device, the
// default IPermissionPlatform of every world, scripted by tests and mirvel:
// permission states, the user's answers to the system dialogs (one shown at
// a time, in the order asked; AnswerDialog, or ScriptAnswers / defaultChoice
// after answerDelay), and the settings page (focus goes in the next frame,
// and comes back in the next frame after ReturnFromSettings or a scripted
// visit). A settled permission answers without a dialog; every answer
// arrives in the frame after it was given. See README.md.
// One per world (Of), alive until the world goes; its pending answers go
// with it. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "platform/permissions/IPermissionPlatform.h"

namespace Mirvel::Platform::Permissions {

class SimulatedPermissions : public IPermissionPlatform {
 public:
  // A permission as the system keeps it. Denied may be asked again (the
  // system shows a rationale); DeniedDontAskAgain gets no dialog any more.
  enum class State { NotAsked, Granted, Denied, DeniedDontAskAgain };
  // What the user taps in a dialog.
  enum class Choice { Allow, Deny, DenyDontAskAgain };
  enum class Page { None, ApplicationDetails, LocationSource };

  // Keys of the gallery's two permissions (other keys are permission strings).
  static constexpr std::string_view kGalleryWrite = "gallery.write";
  static constexpr std::string_view kGalleryRead = "gallery.read";

  // What the user does on the app's settings page: the state changes, made
  // `stayFor` seconds after the page has opened, then back to the app.
  struct SettingsVisit {
    std::vector<std::pair<std::string, State>> changes;
    double stayFor = 3.0;
  };

  explicit SimulatedPermissions(Engine::World& world);
  SimulatedPermissions(const SimulatedPermissions&) = delete;
  SimulatedPermissions& operator=(const SimulatedPermissions&) = delete;

  // The world's device, made on first use.
  static SimulatedPermissions& Of(Engine::World& world);
  static std::shared_ptr<SimulatedPermissions> SharedOf(Engine::World& world);

  // IPermissionPlatform.
  bool IsGranted(std::string_view permission) override;
  bool ShouldShowRationale(std::string_view permission) override;
  void RequestPermission(std::string_view permission, AnswerCallback answered) override;
  GalleryPermissionState CheckGalleryPermission(GalleryAccess access) override;
  void RequestGalleryPermission(GalleryAccess access, GalleryCallback answered) override;
  std::optional<std::string> PackageName() override;
  ActivityStart StartActivity(const Intent& intent) override;
  std::optional<int> ApiLevel() override { return apiLevel; }

  // Device state (what the user set up before, or changes in the settings).
  void SetState(std::string_view key, State state);
  State GetState(std::string_view key) const;
  static std::string_view GalleryKey(GalleryAccess access);

  // Platform facts; none makes the matching platform call fail.
  std::optional<std::string> packageName = std::string("app.mirvel.tours");
  std::optional<int> apiLevel = 34;
  // When set, StartActivity fails with this text.
  std::optional<std::string> activityError;

  // The dialog in front (its key), or none.
  std::optional<std::string> ShowingDialog() const;
  std::size_t OpenDialogCount() const { return dialogs_.size(); }
  // Answers the dialog in front; false when none is open.
  bool AnswerDialog(Choice choice);
  // Answers for the next dialogs of `key`, taken in order, before defaultChoice.
  void ScriptAnswers(std::string_view key, std::vector<Choice> choices);
  // The answer to every dialog without a scripted one; none: it waits.
  std::optional<Choice> defaultChoice;
  // Seconds the user takes for a scripted answer (0: the next frame).
  double answerDelay = 0;
  // A dialog comes to the front (its key) / is answered (its key, the tap).
  // Handlers may not answer dialogs themselves.
  Engine::Event<const std::string&> OnDialogShown;
  Engine::Event<const std::string&, Choice> OnDialogAnswered;
  // Keys of every dialog shown so far, in order.
  const std::vector<std::string>& DialogsShown() const { return shown_; }

  Page OpenPage() const { return page_; }
  // Every activity started so far, in order.
  const std::vector<Intent>& StartedActivities() const { return activities_; }
  // Leaves the settings page; false when none is open.
  bool ReturnFromSettings();
  // The next opening of the app's settings page runs this visit.
  void ScriptSettingsVisit(SettingsVisit visit) { visit_ = std::move(visit); }

  const Engine::WeakAnchor& Anchor() const { return anchor_; }

 private:
  struct Dialog {
    std::uint64_t id = 0;
    std::string key;
    AnswerCallback answered;          // a runtime permission's dialog
    GalleryCallback galleryAnswered;  // a gallery dialog
  };

  void Enqueue(Dialog dialog);
  void ShowFront();
  void Deliver(std::function<void()> reply);
  static GalleryPermissionState GalleryStateOf(State state);

  Engine::World& world_;
  std::map<std::string, State, std::less<>> states_;
  std::deque<Dialog> dialogs_;
  std::uint64_t nextDialogId_ = 1;
  std::map<std::string, std::deque<Choice>, std::less<>> scripted_;
  std::vector<std::string> shown_;
  Page page_ = Page::None;
  std::uint64_t visits_ = 0;  // stays away from the app so far
  std::optional<SettingsVisit> visit_;
  std::vector<Intent> activities_;
  Engine::WeakAnchor anchor_;
};

}  // namespace Mirvel::Platform::Permissions
