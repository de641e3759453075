#include "app/GuidedTourScreens.h"

#include <algorithm>
#include <string>

#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/scene/ARSceneManager.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "location/PreviewPanelController.h"
#include "multiuser/ARCalibrationGuideAR.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/MultipeerManager.h"
#include "multiuser/TourCommandInterpreter.h"
#include "multiuser/TourCommandListener.h"
#include "multiuser/TourCommandType.h"
#include "ui/IPointOfInterestPanel.h"

namespace Mirvel::App {

namespace {

// Writes every command that runs on this device.
class TourCommandTranscript : public Engine::Component {
 public:
  void OnCommand(const Multiuser::TourCommandData& command) {
    std::string line = "tour: " + Multiuser::TourCommandTypeName(command.command);
    if (command.param.stringParam && !command.param.stringParam->empty() && command.param.stringParam->size() <= 64)
      line += " " + *command.param.stringParam;
    Transcript::Of(GetWorld()).Write(line);
  }
};

}  // namespace

Multiuser::GuideModeController* BuildGuidedTours(Engine::World& world, Engine::Node& managers,
                                                 const GuidedTourParts& parts) {
  auto* channel = world.CreateNode("MultipeerManager", &managers)->AddComponent<Multiuser::MultipeerManager>();
  auto* interpreter =
      world.CreateNode("TourCommandInterpreter", &managers)->AddComponent<Multiuser::TourCommandInterpreter>();
  auto* guide = world.CreateNode("GuideModeController", &managers)->AddComponent<Multiuser::GuideModeController>();
  auto* guideAR = managers.AddComponent<Multiuser::ARCalibrationGuideAR>();

  channel->interpreter = interpreter->Weak<Multiuser::ITourCommandInterpreter>();
  if (parts.content) channel->currentStation = parts.content->Weak<General::ICurrentStation>();
  if (parts.ar) guideAR->manager = parts.ar->Weak<ARCalibration::ARCalibrationManager>();

  interpreter->multipeerManager = channel->Weak<Multiuser::MultipeerManager>();
  interpreter->guideModeController = guide->Weak<Multiuser::GuideModeController>();
  if (parts.content) interpreter->contentManager = parts.content->Weak<Location::ContentManager>();
  interpreter->databaseManager = parts.databaseManager;
  interpreter->arCalibration = guideAR->Weak<Multiuser::IGuideAR>();
  interpreter->poiPanel = parts.panel;

  guide->multipeerManager = channel->Weak<Multiuser::MultipeerManager>();
  guide->interpreter = interpreter->Weak<Multiuser::TourCommandInterpreter>();
  if (parts.content) guide->contentManager = parts.content->Weak<Location::ContentManager>();
  guide->databaseManager = parts.databaseManager;
  if (parts.objectsOrigin) guide->objectsOrigin = parts.objectsOrigin->Weak();
  guide->arCalibration = guideAR->Weak<Multiuser::IGuideAR>();

  if (parts.ar) parts.ar->guideTools = guide->Weak<ARCalibration::IARGuideTools>();
  if (parts.gate) parts.gate->commandChannel = guide->Weak<Location::IStationCommandChannel>();
  if (parts.scenes) parts.scenes->guideSync = guide->Weak<ARScene::ISceneGuideSync>();

  auto* transcript = world.CreateNode("TourCommandTranscript", &managers)->AddComponent<TourCommandTranscript>();
  for (int type = 0; type <= static_cast<int>(Multiuser::TourCommandType::validateVideoState); ++type) {
    const auto commandType = static_cast<Multiuser::TourCommandType>(type);
    const auto& quiet = channel->loggingIgnoredTourCommands;
    if (std::find(quiet.begin(), quiet.end(), commandType) != quiet.end()) continue;
    channel->AddCommandListener(
        commandType,
        Multiuser::TourCommandListener::Bind<&TourCommandTranscript::OnCommand>(transcript->Weak<TourCommandTranscript>()));
  }
  return guide;
}

}  // namespace Mirvel::App
