/*
 * Connects the support menu to the help desk: login and logout events update the desk's identity,
 * a bus message shows the menu, and its entries open the help centre or the requests. The desk is
 * looked up at each use, so an action without one is passed over.
 */
#include "screens/SupportViewController.h"

#include "data/ILoginState.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "frame/MessageHandler.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "platform/localization/LocalizationManager.h"
#include "screens/SupportContactFormView.h"

namespace Mirvel::Screens {

std::string SupportViewController::HelpCenterCode(const std::string& languageCode) {
  // The match is exact: "de-LI" becomes "de", while "en" or "de-AT" passes through unchanged.
  return languageCode == "de-LI" ? std::string("de") : languageCode;
}

void SupportViewController::Awake() {
  UI::AbstractViewController::Awake();
  Data::ILoginState* login = loginState.Get();
  ISupportDesk* d = desk.Get();
  // A login that happened before this menu woke raises no event for the listener below, so its
  // identity is set here.
  if (login && d && login->IsLoggedIn()) d->SetIdentity(login->LoggedInEmail(), "");
  if (login)
    Listen(login->OnUserLogin(), [this] {
      Data::ILoginState* l = loginState.Get();
      if (ISupportDesk* s = desk.Get(); s && l) s->SetIdentity(l->LoggedInEmail(), l->LoggedInEmail());
    });
  Listen(OnUserLogout, [this] {
    // Empty values keep the next visitor's requests from going out under the previous user's
    // address.
    if (ISupportDesk* s = desk.Get()) s->SetIdentity("", "");
  });
  MessageBus::Messages::Of(GetWorld()).Get<MessageBus::OpenSupportMenu>().AddListener(
      MessageBus::MessageHandler<>::Bind<&SupportViewController::OnOpenSupportMenu>(this));
}

void SupportViewController::OnDestroy() {
  MessageBus::Messages::Of(GetWorld()).Get<MessageBus::OpenSupportMenu>().RemoveListener(
      MessageBus::MessageHandler<>::Bind<&SupportViewController::OnOpenSupportMenu>(this));
  UI::AbstractViewController::OnDestroy();
}

void SupportViewController::OnOpenSupportMenu() { Show(true, {}); }

void SupportViewController::SwitchLanguage() {
  auto& localization = Platform::Localization::LocalizationManager::Of(GetWorld());
  if (ISupportDesk* d = desk.Get())
    d->SetLocale(localization.CurrentLanguage(), HelpCenterCode(localization.CurrentLanguageCode()));
}

void SupportViewController::OpenSupportHelpCenter() {
  Engine::Log::Info(Platform::Localization::LocalizationManager::Of(GetWorld()).CurrentLanguage());
  // The locale is set right before opening, so a language changed since the last visit takes
  // effect.
  SwitchLanguage();
  if (ISupportDesk* d = desk.Get()) d->OpenHelpCenter();
}

void SupportViewController::OpenSupportRequests() {
  const Data::ILoginState* login = loginState.Get();
  SupportContactFormView* form = formView.Get();
  // An unset login state counts as nobody logged in.
  if (form && !(login && login->IsLoggedIn())) {
    // The form may outlive this menu, so the callback holds it weakly and does nothing once it is
    // gone. Assigning replaces a callback left from an earlier, unsent opening.
    form->onSubmitted = [self = Weak<SupportViewController>()] {
      SupportViewController* support = self.Get();
      if (ISupportDesk* d = support ? support->desk.Get() : nullptr) d->OpenRequests();
    };
    return form->Show(true, false);
  }
  if (ISupportDesk* d = desk.Get()) d->OpenRequests();
}

}  // namespace Mirvel::Screens
