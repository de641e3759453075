// GuideIndicatorController: the guide status display. For a Guide it shows
// whether the group is ready: expected guests (the slider the guide sets),
// connected and calibrated guests and whether all have the current
// station's content; it colours its two images, writes a localized headline
// and announces a ConnectionStatus on guestStatusEvent. With guide sync on
// it refreshes at once and every 0.5 s for the rest of the run, and starts
// the guided-tour peer connection while guests are expected (stops it when
// the slider goes back to 0).
// Owner: the main scene; the start-station button and the guide's top menu
// read expectedGuestsCount. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <string>

#include <glm/vec4.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Image;
class Slider;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::Multiuser {

class MultipeerManager;

enum class ConnectionStatus : std::int32_t {
  missingGuests = 0,
  incorrectGuestNumber = 1,
  guestsNotScanned = 2,
  allGuestsReady = 3,
  noGuestsSet = 4,
  notAllContentDownloaded = 5,
};

using GuestStatusEvent = Engine::Event<ConnectionStatus>;

class GuideIndicatorController : public Engine::Component {
 public:
  static constexpr double kRefreshSeconds = 0.5;

  glm::vec4 red{}, orange{}, blue{}, green{}, black{};
  Engine::WeakPtr<MultipeerManager> multipeerManager;
  Engine::WeakPtr<Engine::Text> buttonText, headerText, sliderKnobText;
  Engine::WeakPtr<Engine::Slider> guestSlider;
  Engine::WeakPtr<Engine::Image> indicatorButton, indicatorHeader;
  GuestStatusEvent guestStatusEvent;
  std::int32_t calibratedPeerCount = 0;
  std::int32_t connectedPeerCount = 0;
  bool allPeersHaveDownloadedContent = false;
  std::int32_t expectedGuestsCount = 0;

  void SetExpectedGuests(int i);
  int GetExpectedGuests() const;
  void UpdateSliderKnobText();
  void UpdateGuestCounter();
  void Refresh();

  // "#RRGGBB" into a colour; black for another text.
  static glm::vec4 ParseColor(const std::string& hex);

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override { personaToken_.Remove(); }

 private:
  void Colour(const glm::vec4& colour);
  void Headline(const std::string& term, int missing = -1);

  Engine::ScheduleHandle refresh_;
  Engine::EventToken personaToken_;
};

}  // namespace Mirvel::Multiuser
