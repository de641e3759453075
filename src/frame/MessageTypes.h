// The app's message types and MessageTypes, the fixed, ordered list of them
// that scene components choose from by full name. The first entry,
// ShowSettingsMsg, is what a scene component with no name configured uses.
//
// Every type carries no payload except NewSupportMessage (the number of new
// support messages). Their single objects are owned by the bus (Messages).
// Types that no code sends or receives exist for scene-configured
// MessageSender and MessageListener components. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/Message.h"
#include "frame/MessageType.h"

namespace Mirvel::MessageBus {

class ShowSettingsMsg : public Message {};
class ShowDeridiriMsg : public Message {};
class CenterMapOnUserMsg : public Message {};
class CenterOnUserAndStationMsg : public Message {};
class MapToHomeButtonMsg : public Message {};
class AppOnboardingFinishedMsg : public Message {};
class OnboardingPrevScreenMsg : public Message {};
class OnboardingNextScreenMsg : public Message {};
class CameraOnboardingFinishedMsg : public Message {};
class LocationPermissionDeniedMsg : public Message {};
class OpeniOSSettingsMsg : public Message {};
class CloseARMsg : public Message {};
class MarkerControllerCreatedMsg : public Message {};
class InternetAvailableMsg : public Message {};
class CheckDaylightMsg : public Message {};
class CheckDistanceTooFarMsg : public Message {};
class VarevedodoPreviewCanceledMsg : public Message {};
class BackFromCameraDeniedViewMsg : public Message {};
class LocationOnboardingFinishedMsg : public Message {};
class ResetStationsVisitedMsg : public Message {};
class IsCloseToSceneMsg : public Message {};
class OpenLoginViewOnTripleClick : public Message {};
class OpenSettingsViewOnTripleClick : public Message {};
class OpenLoginView : public Message {};
class EnableGlimoModeFilter_1 : public Message {};
class EnableGlimoModeFilter_2 : public Message {};
class EnableGlimoModeFilter_3 : public Message {};
class OpenSupportMenu : public Message {};
// Argument: the number of new support messages.
class NewSupportMessage : public MessageOf<std::int32_t> {};
class AllSupportMessagesRead : public Message {};
class StartARMsg : public Message {};
class ShowHomeModeOnboarding : public Message {};
class ResetHomeModePlacement : public Message {};
class StartPrefabVideo : public Message {};
class CustomMenuMessage1 : public Message {};
class CustomMenuMessage2 : public Message {};
class CustomMenuMessage3 : public Message {};
class CustomMenuMessage4 : public Message {};
class CustomMenuMessage5 : public Message {};
class StartMultiUserMsg : public Message {};
class StopMultiUserMsg : public Message {};
class OnMultiUserStartedMsg : public Message {};
class OnMultiUserStoppedMsg : public Message {};
class OpenEditToolbarMsg : public Message {};

class MessageTypes {
 public:
  MessageTypes() = delete;

  // A new list of the 44 types, in their fixed order, on every call.
  static std::vector<MessageType> GetMessageTypes();
};

}  // namespace Mirvel::MessageBus
