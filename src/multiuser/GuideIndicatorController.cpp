/*
 * Turns the slider value and the peer counts of the channel into a colour, a headline and a status
 * event. Refresh is the centre: it reads the counts, updates the display from them and then starts
 * or stops the channel according to the slider. The counts are kept in members, so
 * UpdateGuestCounter works from the last refresh and must run after they are set.
 */
#include "multiuser/GuideIndicatorController.h"

#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ITermTranslator.h"
#include "frame/ProjectConfiguration.h"
#include "multiuser/MultipeerManager.h"

namespace Mirvel::Multiuser {

namespace {

// Without a persona the cast yields null, so nobody counts as a guide then.
bool IsGuide() { return dynamic_cast<const Data::Guide*>(Data::UserManager::CurrentPersona().get()) != nullptr; }

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  // The search goes on behind the inserted text, so a replacement that contains the placeholder is
  // not replaced again. The placeholder must not be empty, or the loop would find a match forever.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

}  // namespace

glm::vec4 GuideIndicatorController::ParseColor(const std::string& hex) {
  if (hex.size() != 7 || hex[0] != '#') return {0, 0, 0, 1};
  glm::vec4 colour{0, 0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    unsigned value = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = hex[1 + 2 * i + k];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return {0, 0, 0, 1};
      value = value * 16 + static_cast<unsigned>(digit);
    }
    colour[i] = static_cast<float>(value) / 255.0f;
  }
  return colour;
}

void GuideIndicatorController::Awake() {
  // Shown only to a guide; a later change away hides it for good.
  GetNode().SetActive(IsGuide());
  personaToken_ = Data::UserManager::OnPersonaChanged().Subscribe(
      [weak = Weak<GuideIndicatorController>()](std::shared_ptr<Data::Persona> persona) {
        GuideIndicatorController* self = weak.Get();
        if (self && !dynamic_cast<const Data::Guide*>(persona.get())) self->GetNode().SetActive(false);
      });
}

void GuideIndicatorController::Start() {
  // The colours have to be set before the first Refresh, which paints with them.
  red = ParseColor("#FF0000");
  orange = ParseColor("#FF8811");
  blue = ParseColor("#00B0FF");
  green = ParseColor("#1BC739");
  black = ParseColor("#0B0B09");
  auto settings = General::ActiveProjectConfiguration::Current();
  if (!settings || !settings->useMultipeerGuideSync) return;
  Refresh();
  // For the rest of the run, also while the display is hidden.
  refresh_ = GetWorld().GetScheduler().Every(
      kRefreshSeconds,
      [weak = Weak<GuideIndicatorController>()] {
        if (GuideIndicatorController* self = weak.Get()) self->Refresh();
      },
      kRefreshSeconds, Anchor().Flag(), Engine::TimeMode::Unscaled);
}

void GuideIndicatorController::SetExpectedGuests(int i) {
  if (Engine::Slider* slider = guestSlider.Get()) slider->SetValue(static_cast<float>(i));
}

int GuideIndicatorController::GetExpectedGuests() const {
  const Engine::Slider* slider = guestSlider.Get();
  // The cast cuts off the fraction, so a slider at 2.9 counts as 2 guests; without a slider none
  // are expected.
  return slider ? static_cast<int>(slider->Value()) : 0;
}

void GuideIndicatorController::UpdateSliderKnobText() {
  if (Engine::Text* knob = sliderKnobText.Get()) knob->SetText(std::to_string(GetExpectedGuests()));
}

// The timer keeps calling this when the persona is no longer a guide, and the check then leaves
// the counts, the display and the channel alone.
void GuideIndicatorController::Refresh() {
  MultipeerManager* channel = multipeerManager.Get();
  if (!channel || !IsGuide()) return;
  // The connected count is read first because the download check takes it as its argument.
  connectedPeerCount = channel->GetConnectedPeerCount();
  calibratedPeerCount = channel->GetCalibratedPeerCount();
  allPeersHaveDownloadedContent = channel->GetAllPeersHaveDownloadedContent(connectedPeerCount);
  UpdateGuestCounter();
  if (GetExpectedGuests() > 0) {
    // This runs again on each refresh while guests are expected, so Initialize has to cope with
    // repeated calls.
    channel->Initialize(false);
  } else if (channel->isRunning) {
    (void)GetWorld().GetScheduler().Abort(channel->initializeLoop);
    channel->Deinitialize(false);
  }
}

void GuideIndicatorController::Colour(const glm::vec4& colour) {
  if (Engine::Image* b = indicatorButton.Get()) b->SetColor(colour);
  if (Engine::Image* h = indicatorHeader.Get()) h->SetColor(colour);
}

void GuideIndicatorController::Headline(const std::string& term, int missing) {
  std::string text = General::ITermTranslator::Translate(term);
  // A negative number means the term has no count to fill in; 0 would be inserted as a real count.
  if (missing >= 0) text = Replace(text, "{missingGuests}", std::to_string(missing));
  if (Engine::Text* header = headerText.Get()) header->SetText(text);
}

// Later steps may overwrite earlier ones within one refresh.
void GuideIndicatorController::UpdateGuestCounter() {
  // With 4 expected and 2 connected the display turns red with "-2" and the plural headline. With
  // 4 connected and 3 calibrated it turns blue with 1 missing.
  const int e = GetExpectedGuests();
  expectedGuestsCount = e;
  const int c = connectedPeerCount, k = calibratedPeerCount;
  if (Engine::Text* b = buttonText.Get()) b->SetText("");
  if (c < e) {
    const int missing = e - c;
    Colour(red);
    if (Engine::Text* b = buttonText.Get()) b->SetText("-" + std::to_string(missing));
    Headline(missing > 1 ? "GuideUI.NotConnectedGuestsPlural" : "GuideUI.NotConnectedGuestSingular", missing);
    guestStatusEvent.Raise(ConnectionStatus::missingGuests);
  }
  if (c > e && c != k) {
    Colour(orange);
    Headline("GuideUI.Warning.SetCorrectNbrGuests");
    guestStatusEvent.Raise(ConnectionStatus::incorrectGuestNumber);
  }
  if (c == e) {
    if (k < c) {
      Colour(blue);
      Headline("GuideUI.MissingGuestsNotScanned", c - k);
      guestStatusEvent.Raise(ConnectionStatus::guestsNotScanned);
    } else if (allPeersHaveDownloadedContent) {
      Colour(green);
      Headline("GuideUI.AllGuestsReady");
      guestStatusEvent.Raise(ConnectionStatus::allGuestsReady);
    } else {
      Colour(orange);
      Headline("GuideUI.NotAllContentDownloaded");
      guestStatusEvent.Raise(ConnectionStatus::notAllContentDownloaded);
    }
  }
  // With nobody expected or connected, the equality branch above has already raised a status of
  // its own. This step comes last so that black and noGuestsSet prevail, and listeners should go
  // by the last status they get.
  if (e == 0) {
    Colour(black);
    Headline("GuideUI.TimeGuestsCounterToZero");
    guestStatusEvent.Raise(ConnectionStatus::noGuestsSet);
  }
}

}  // namespace Mirvel::Multiuser
