/*
 * Builds the events banner as an inactive node with a feed widget and three text children, and
 * activates it last, once the address and the texts are in place. Each time the widget reports
 * that it is shown, a handler copies the displayed texts into the transcript.
 */
#include "app/EventsFeedBanner.h"

#include "app/AppScenes.h"
#include "app/Transcript.h"
#include "data/GetInfoFromTheasoftXML.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"

namespace Mirvel::App {

Data::GetInfoFromTheasoftXML* BuildEventsFeedBanner(Engine::World& world, Engine::Node& canvas,
                                                    const std::string& feedSite) {
  Engine::Node* banner = UiNode(world, canvas, "EventsFeed");
  // Inactive before the widget goes on, so its first enable sees its settings.
  banner->SetActive(false);
  auto* widget = banner->AddComponent<Data::GetInfoFromTheasoftXML>();
  widget->feedSite = feedSite;
  widget->titleText = UiNode(world, *banner, "Title")->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  widget->productionTypeText = UiNode(world, *banner, "Venue")->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  widget->dateText = UiNode(world, *banner, "Date")->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  widget->Listen(widget->OnShown, [&world, widget] {
    std::string date = widget->dateText ? widget->dateText->GetText() : std::string();
    // The date may span several lines; with its breaks turned into spaces, "Fri\n19:30" is logged
    // as "Fri 19:30" and the entry stays on one line.
    for (char& c : date)
      if (c == '\n') c = ' ';
    Transcript::Of(world).Write("events: " + (widget->titleText ? widget->titleText->GetText() : std::string()) +
                                " | " + (widget->productionTypeText ? widget->productionTypeText->GetText() : "") +
                                " | " + date);
  });
  banner->SetActive(!feedSite.empty());
  return widget;
}

}  // namespace Mirvel::App
