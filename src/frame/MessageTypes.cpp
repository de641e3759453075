/*
 * Builds the list through which a scene's message name becomes a type. An entry holds the type's
 * identity and two function pointers, one for its full name and one for its factory, so building
 * the list creates no message object. MessageComponentBase walks it to match a name or collect the
 * names, and takes its front as the default.
 */
#include "frame/MessageTypes.h"

namespace Mirvel::MessageBus {

// The list must not be empty, since UseFirstTypeIfNameEmpty calls front() without a check. A type
// left out can still be requested from the bus in code, but a component cannot select it by name.
// For example, "Mirvel.MessageBus.CloseARMsg" passes eleven entries and matches the twelfth.
// NewSupportMessage is found by name too, but its payload makes GetMessageObj return null.
std::vector<MessageType> MessageTypes::GetMessageTypes() {
  // Scenes refer to a type by its full name, so the order matters to the
  // editor's list and to the default (the first entry): keep it, append new types.
  return {
      MessageType::Of<ShowSettingsMsg>(),
      MessageType::Of<ShowDeridiriMsg>(),
      MessageType::Of<CenterMapOnUserMsg>(),
      MessageType::Of<CenterOnUserAndStationMsg>(),
      MessageType::Of<MapToHomeButtonMsg>(),
      MessageType::Of<AppOnboardingFinishedMsg>(),
      MessageType::Of<OnboardingPrevScreenMsg>(),
      MessageType::Of<OnboardingNextScreenMsg>(),
      MessageType::Of<CameraOnboardingFinishedMsg>(),
      MessageType::Of<LocationPermissionDeniedMsg>(),
      MessageType::Of<OpeniOSSettingsMsg>(),
      MessageType::Of<CloseARMsg>(),
      MessageType::Of<MarkerControllerCreatedMsg>(),
      MessageType::Of<InternetAvailableMsg>(),
      MessageType::Of<CheckDaylightMsg>(),
      MessageType::Of<CheckDistanceTooFarMsg>(),
      MessageType::Of<VarevedodoPreviewCanceledMsg>(),
      MessageType::Of<BackFromCameraDeniedViewMsg>(),
      MessageType::Of<LocationOnboardingFinishedMsg>(),
      MessageType::Of<ResetStationsVisitedMsg>(),
      MessageType::Of<IsCloseToSceneMsg>(),
      MessageType::Of<OpenLoginViewOnTripleClick>(),
      MessageType::Of<OpenSettingsViewOnTripleClick>(),
      MessageType::Of<OpenLoginView>(),
      MessageType::Of<EnableGlimoModeFilter_1>(),
      MessageType::Of<EnableGlimoModeFilter_2>(),
      MessageType::Of<EnableGlimoModeFilter_3>(),
      MessageType::Of<OpenSupportMenu>(),
      MessageType::Of<NewSupportMessage>(),
      MessageType::Of<AllSupportMessagesRead>(),
      MessageType::Of<StartARMsg>(),
      MessageType::Of<ShowHomeModeOnboarding>(),
      MessageType::Of<ResetHomeModePlacement>(),
      MessageType::Of<StartPrefabVideo>(),
      MessageType::Of<CustomMenuMessage1>(),
      MessageType::Of<CustomMenuMessage2>(),
      MessageType::Of<CustomMenuMessage3>(),
      MessageType::Of<CustomMenuMessage4>(),
      MessageType::Of<CustomMenuMessage5>(),
      MessageType::Of<StartMultiUserMsg>(),
      MessageType::Of<StopMultiUserMsg>(),
      MessageType::Of<OnMultiUserStartedMsg>(),
      MessageType::Of<OnMultiUserStoppedMsg>(),
      MessageType::Of<OpenEditToolbarMsg>(),
  };
}

}  // namespace Mirvel::MessageBus
