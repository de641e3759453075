// TourSharingScreens: the main scene's tour sharing: the deep-link manager
// joined to the accounts, the tour database, the station-entry gate and
// the screens it clears, with its own share-code handler over the CMS (or
// the embedded share table of a simulated run); and its transcript
// ("link: received <link>", "link: tour loaded", "link: tour not loaded").
// Thread rules: main thread only.
#pragma once

#include <memory>

namespace Mirvel::Data {
class DeepLinkManager;
class IUserCodeDatabaseHandler;
}  // namespace Mirvel::Data
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::General {
class Global;
}
namespace Mirvel::Location {
class ContentManager;
class CurrentLocationManager;
class PreviewPanelController;
}  // namespace Mirvel::Location
namespace Mirvel::UI {
class PoiBehaviour;
}
namespace Mirvel::Screens {
class TourShareURL;
}

namespace Mirvel::App {

struct AccountParts;

struct TourSharingParts {
  General::Global* global = nullptr;
  const AccountParts* accounts = nullptr;
  Location::ContentManager* content = nullptr;
  Location::CurrentLocationManager* location = nullptr;
  Location::PreviewPanelController* preview = nullptr;
  UI::PoiBehaviour* panel = nullptr;
};

// A share-code handler of the world's deployment (for the deep links and the share link).
std::shared_ptr<Data::IUserCodeDatabaseHandler> MakeTourSharingHandler(Engine::World& world, const TourSharingParts& parts);

// Under `managers`; the manager wakes (and opens a stored link) once it is
// wired. Also places the share link widget (BuildTourShareURL).
Data::DeepLinkManager* BuildTourSharing(Engine::World& world, Engine::Node& managers, const TourSharingParts& parts);
// The share link widget on the settings screen's view; none without that view.
Screens::TourShareURL* BuildTourShareURL(Engine::World& world, const TourSharingParts& parts);

}  // namespace Mirvel::App
