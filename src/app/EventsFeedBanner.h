// EventsFeedBanner: the map's announcement of the venue's next performance
// (title, venue city, day and time), shown when the project names a venue
// site with an events feed.
// Thread rules: main thread only (scene building).
#pragma once

#include <string>

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::Data {
class GetInfoFromTheasoftXML;
}

namespace Mirvel::App {

// Builds the banner under `canvas`; it stays inactive when `feedSite` is empty.
Data::GetInfoFromTheasoftXML* BuildEventsFeedBanner(Engine::World& world, Engine::Node& canvas,
                                                    const std::string& feedSite);

}  // namespace Mirvel::App
