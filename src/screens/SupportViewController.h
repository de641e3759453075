// SupportViewController: the support menu, reached from the settings
// screen: it opens the help desk's help centre in the app language and its
// request screen, and keeps the help desk's identity in step with the
// logged-in user (login: the e-mail as e-mail and name; logout: empty).
//
// The help desk is ISupportDesk; the assembled app serves it with the
// embedded desk of src/app/SupportScreens.cpp (no help-desk account is
// configured there). Listeners are added once, when the menu wakes.
// A visitor who is not logged in gets the contact form first; the request
// screen opens once the form was sent (never before, so no request goes out
// without an address to answer).
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/WeakPtr.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Data {
class ILoginState;
}

namespace Mirvel::Screens {

class ISupportDesk {
 public:
  virtual ~ISupportDesk() = default;
  virtual void SetIdentity(const std::string& email, const std::string& name) = 0;
  // The locale by its language name ("German") and the help centre's code.
  virtual void SetLocale(const std::string& languageName, const std::string& helpCenterCode) = 0;
  virtual void OpenHelpCenter() = 0;
  virtual void OpenRequests() = 0;
  // Asks the help desk for the user's requests; the answer arrives later
  // and updates NewReplyCount.
  virtual void RequestSupportRequests() = 0;
  // New replies as of the answers received so far.
  virtual int NewReplyCount() const = 0;

  // The help centre's sections the support menu offers as buttons.
  struct HelpCenterSection {
    std::int64_t id = 0;
    std::string categoryTerm;  // empty: no caption
    std::string titleTerm;
  };
  virtual std::vector<HelpCenterSection> HelpCenterSections() const = 0;
  // Opens a section's articles; `done` gets false when it cannot (once).
  virtual void LoadSectionArticles(std::int64_t sectionId, std::function<void(bool loaded)> done) = 0;
  virtual void ShowErrorScreen() = 0;
};

class SupportContactFormView;

class SupportViewController : public UI::AbstractViewController {
 public:
  Engine::WeakPtr<ISupportDesk> desk;
  Engine::WeakPtr<Data::ILoginState> loginState;
  // Asks a visitor who is not logged in who they are before requests open.
  Engine::WeakPtr<SupportContactFormView> formView;
  Engine::Event<> OnUserLogout;  // forwarded by the scene from the accounts

  // The help centre's code for a language code: "de-LI" is asked as "de".
  static std::string HelpCenterCode(const std::string& languageCode);
  void SwitchLanguage();
  void OpenSupportHelpCenter();
  void OpenSupportRequests();
  // The bus's OpenSupportMenu (any sender, such as the map's support
  // button) shows the menu.
  void OnOpenSupportMenu();

 protected:
  void Awake() override;
  void OnDestroy() override;
};

}  // namespace Mirvel::Screens
