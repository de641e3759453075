#include "content/ScavengerHuntProgressbar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "frame/WeakRegistration.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/webview/SimulatedWebView.h"
#include "ui/PopupWindow.h"

namespace Mirvel::Content {

namespace {

template <class T>
Engine::WeakPtr<T> Element(Engine::Node& root, const std::string& name) {
  for (T* found : root.GetComponentsInChildren<T>(true))
    if (found->GetNode().Name() == name) return found->template Weak<T>();
  return {};
}

Engine::Text* LabelOf(Engine::Component* control) {
  return control ? control->GetNode().GetComponentInChildren<Engine::Text>(true) : nullptr;
}

// Passes the page's messages on through the web view's channel: an invisible
// frame whose address is the channel's scheme followed by the message.
constexpr const char* kBridgeScript =
    "window.addEventListener('load', function () {"
    " window.Mirvel = { call: function (msg) {"
    " var f = document.createElement('iframe'); f.style.display = 'none';"
    " f.src = 'mirvel://' + msg; document.body.appendChild(f); f.parentNode.removeChild(f); } }; });";

}  // namespace

ScavengerHuntProgressbar::~ScavengerHuntProgressbar() = default;

void ScavengerHuntProgressbar::Register(Engine::World& world, Engine::WeakPtr<ScavengerHuntProgressbar> hud) {
  General::internal::RegisterWeak(world, std::move(hud));
}
ScavengerHuntProgressbar* ScavengerHuntProgressbar::Registered(Engine::World& world) {
  return General::internal::RegisteredWeak<ScavengerHuntProgressbar>(world);
}

std::string ScavengerHuntProgressbar::Translate(const std::string& term) const {
  return Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrTerm(term);
}
std::string ScavengerHuntProgressbar::TranslateOrEmpty(const std::string& term) const {
  return Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrEmpty(term);
}

void ScavengerHuntProgressbar::Awake() {
  AbstractViewController::Awake();
  FindElements();
  auto self = Weak<ScavengerHuntProgressbar>();
  if (Engine::Button* button = settingsButton_.Get())
    Own(button->OnClick().Subscribe([self] {
      ScavengerHuntProgressbar* me = self.Get();
      if (me && me->settingsButtonUsable_) me->ShowWebView(me->currentURL_);
    }));
  if (Engine::Toggle* toggle = showAgainToggle_.Get())
    Own(toggle->OnValueChanged.Subscribe([self](bool on) {
      if (ScavengerHuntProgressbar* me = self.Get()) {
        // Kept at once: the app may be closed before anything else saves.
        me->GetWorld().Prefs().SetInt(kTutorialPreference, on ? 1 : 0);
        me->GetWorld().Prefs().Save();
      }
    }));
  if (Engine::Button* close = closeButton_.Get())
    Own(close->OnClick().Subscribe([self] {
      ScavengerHuntProgressbar* me = self.Get();
      if (me && me->closeUsable_) me->CloseWebView();
    }));
}

void ScavengerHuntProgressbar::FindElements() {
  Engine::Node& root = GetNode();
  progressBar_ = Element<Engine::RectTransform>(root, "ProgressBar");
  timeText_ = Element<Engine::Text>(root, "TimeText");
  puzzleAmountText_ = Element<Engine::Text>(root, "PuzzleAmountText");
  specialScoreText_ = Element<Engine::Text>(root, "SpecialScoreText");
  scoreText_ = Element<Engine::Text>(root, "ScoreText");
  settingsButton_ = Element<Engine::Button>(root, "GameSettingsButton");
  showAgainToggle_ = Element<Engine::Toggle>(root, "ShowAgainToggle");
  closeButton_ = Element<Engine::Button>(root, "WebCloseButton");
  puzzleIcon_ = Element<Engine::RectTransform>(root, "PuzzleIcon");
  vignette_ = Element<Engine::CanvasGroup>(root, "Vignette");
  if (auto controls = Element<Engine::RectTransform>(root, "WebViewControlls"); controls.Get())
    webViewControls_ = controls.Get()->GetNode().Weak();
}

void ScavengerHuntProgressbar::OnDisable() {
  UpdateSpecialItemText(0);
  UpdateProgress(0, 0, 0);
  settingsButtonUsable_ = false;
  closeUsable_ = false;
  popupToken_.Remove();
  DetachCaptureView();
  GetWorld().Tweens().Kill(pulse_);
  pulsing_ = false;
  AbstractViewController::OnDisable();
}

void ScavengerHuntProgressbar::DetachCaptureView() {
  captureShowToken_.Remove();
  captureHideToken_.Remove();
}

// ---- showing and hiding ----

void ScavengerHuntProgressbar::ResetAndShow(bool showTutorial) {
  Show();
  ResetUI();
  settingsButtonUsable_ = true;
  if (UI::AbstractViewController* capture = captureView.Get()) {
    DetachCaptureView();
    auto self = Weak<ScavengerHuntProgressbar>();
    captureShowToken_ = capture->OnViewWillBecomeVisible.Subscribe([self] {
      if (ScavengerHuntProgressbar* me = self.Get()) me->Hide();
    });
    captureHideToken_ = capture->OnViewWillBecomeInvisible.Subscribe([self] {
      if (ScavengerHuntProgressbar* me = self.Get()) me->Show();
    });
  }
  if (Engine::Text* label = LabelOf(showAgainToggle_.Get())) label->SetText(Translate(dontShowAgainTextTerm));
  if (Engine::Text* label = LabelOf(closeButton_.Get())) label->SetText(Translate(dontShowAgainCloseButtonTextTerm));
  Engine::PlayerPreferences& prefs = GetWorld().Prefs();
  if (prefs.HasKey(kTutorialPreference)) {
    Engine::Toggle* toggle = showAgainToggle_.Get();
    if (prefs.GetInt(kTutorialPreference) != 0) {
      if (toggle) toggle->SetIsOnWithoutNotify(true);
      return;
    }
    if (toggle) toggle->SetIsOnWithoutNotify(false);
  }
  if (UI::PopupWindow* window = popup.Get()) {
    if (window->currentlyActive) return;
    popupToken_.Remove();
    popupToken_ = window->OnBecameVisible.Subscribe([self = Weak<ScavengerHuntProgressbar>()] {
      if (ScavengerHuntProgressbar* me = self.Get()) me->CloseWebView();
    });
  }
  if (!currentURL_.empty() && showTutorial) ShowWebView(currentURL_);
}

void ScavengerHuntProgressbar::ResetAndHide() {
  ResetUI();
  Hide();
  settingsButtonUsable_ = false;
  DetachCaptureView();
}

void ScavengerHuntProgressbar::ResetUI() {
  CloseWebView();
  UpdateSpecialItemText(0);
  UpdateProgress(0, 0, 0);
  UpdateSettingsText(Translate(gameSettingsButtonTextTerm));
  currentURL_ = TranslateOrEmpty(tutorialURLTerm);
  SetToggleUsable(true);
}

void ScavengerHuntProgressbar::SetToggleUsable(bool usable) {
  Engine::Toggle* toggle = showAgainToggle_.Get();
  if (!toggle) return;
  toggle->SetInteractable(usable);
  Engine::CanvasGroup* group = toggle->GetNode().GetComponent<Engine::CanvasGroup>();
  if (!group) group = toggle->GetNode().AddComponent<Engine::CanvasGroup>();
  group->SetAlpha(usable ? 1.0f : 0.0f);
  group->SetBlocksRaycasts(usable);
}

// ---- texts ----

void ScavengerHuntProgressbar::UpdateProgress(int found, int total, float percent) {
  Engine::RectTransform* bar = progressBar_.Get();
  if (!bar) return;
  if (percent > 100.0f || percent < 0.0f) {
    progressPercent_ = percent > 100.0f ? 100.0f : 0.0f;
  } else {
    progressPercent_ = percent;
    if (Engine::Text* label = puzzleAmountText_.Get(); label && total > 0)
      label->SetText(std::to_string(found) + "/" + std::to_string(total));
  }
  bar->SetAnchorMax(glm::vec2(progressPercent_ / 100.0f, bar->AnchorMax().y));
}

void ScavengerHuntProgressbar::UpdateSpecialItemText(int pieceNumber) {
  if (pieceNumber < 0) return;
  if (Engine::Text* label = specialScoreText_.Get()) label->SetText(std::to_string(pieceNumber));
}

void ScavengerHuntProgressbar::UpdateScoreText(int score) {
  if (score <= 0) return;
  if (Engine::Text* label = scoreText_.Get()) label->SetText(std::to_string(score));
}

void ScavengerHuntProgressbar::UpdateSettingsText(const std::string& text) {
  if (Engine::Text* label = LabelOf(settingsButton_.Get())) label->SetText(text);
}

void ScavengerHuntProgressbar::SetTimeText(const std::string& text) {
  if (Engine::Text* label = timeText_.Get()) label->SetText(text);
}

void ScavengerHuntProgressbar::UpdateTimeText(float time) { SetTimeText(FormatTime(time)); }

std::string ScavengerHuntProgressbar::FormatTime(float time) {
  const double magnitude = std::fabs(static_cast<double>(time));
  const long minutes = static_cast<long>(magnitude / 60.0);
  const long seconds = static_cast<long>(magnitude - minutes * 60.0);
  char text[48];
  std::snprintf(text, sizeof text, "%s%02ld:%02ld", time < 0 ? "-" : "", minutes, seconds);
  return text;
}

std::string ScavengerHuntProgressbar::TimeText() const {
  Engine::Text* label = timeText_.Get();
  return label ? label->GetText() : std::string();
}
std::string ScavengerHuntProgressbar::PuzzleAmountText() const {
  Engine::Text* label = puzzleAmountText_.Get();
  return label ? label->GetText() : std::string();
}
std::string ScavengerHuntProgressbar::SpecialScoreText() const {
  Engine::Text* label = specialScoreText_.Get();
  return label ? label->GetText() : std::string();
}

// ---- the pulse ----

void ScavengerHuntProgressbar::AnimatePuzzleIcon(float dot, bool animateIcon, bool animateVignette) {
  if (!animateIcon && !animateVignette) return;
  const float a = 1.2f - dot;
  const float b = a < 0.3f ? 0.3f : std::min(a, 2.0f);
  if (b > 1.5f && pulsing_) {
    if (Engine::CanvasGroup* v = vignette_.Get()) v->SetAlpha(0.0f);
    return;
  }
  const float half = 0.48f * b;
  if (dot <= 0.0f) return;
  const float strength = std::min(dot, 1.0f);
  const double leg = half * (strength + 1.0f);
  auto self = Weak<ScavengerHuntProgressbar>();
  auto apply = [self, animateIcon, animateVignette, strength](float x) {
    ScavengerHuntProgressbar* me = self.Get();
    if (!me) return;
    if (Engine::RectTransform* icon = me->puzzleIcon_.Get(); icon && animateIcon) icon->SetSizeDelta(glm::vec2(x, x));
    if (Engine::CanvasGroup* v = me->vignette_.Get(); v && animateVignette) v->SetAlpha((x - 70.0f) * 0.1f * strength);
  };
  pulsing_ = true;
  Engine::TweenManager& tweens = GetWorld().Tweens();
  pulse_ = tweens.Float(70.0f, 80.0f, leg, apply)
               .SetTarget(Anchor().Flag())
               .OnComplete([self, apply, leg] {
                 ScavengerHuntProgressbar* me = self.Get();
                 if (!me) return;
                 me->pulse_ = me->GetWorld()
                                  .Tweens()
                                  .Float(80.0f, 70.0f, leg, apply)
                                  .SetTarget(me->Anchor().Flag())
                                  .OnComplete([self] {
                                    ScavengerHuntProgressbar* m = self.Get();
                                    if (!m) return;
                                    if (Engine::CanvasGroup* v = m->vignette_.Get()) v->SetAlpha(0.0f);
                                    m->pulsing_ = false;
                                  })
                                  .Handle();
               })
               .Handle();
}

// ---- pages ----

std::string ScavengerHuntProgressbar::PercentEncode(const std::string& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string ScavengerHuntProgressbar::ResultAddress(std::string base, const std::string& login,
                                                    const std::string& stationID, const std::string& time,
                                                    int specialPieces) {
  if (!base.empty() && base.back() == '/') base.pop_back();
  const std::string user = login.substr(0, login.find('@'));
  return base + "?user=" + PercentEncode(user) + "&station=" + PercentEncode(stationID) +
         "&time=" + PercentEncode(time) + "&special=" + PercentEncode(std::to_string(specialPieces));
}

void ScavengerHuntProgressbar::ShowCongratulationMessage(float time, int specialPieces) {
  UpdateSettingsText(Translate(buttonWinTerm));
  const std::string login = currentLogin ? currentLogin() : std::string();
  const std::string station = currentStationID ? currentStationID() : std::string();
  const auto culture = Platform::Localization::LocalizationManager::Of(GetWorld()).CurrentCulture();
  std::string timeText = culture.FormatNumber(time, "0.###");
  if (timeText.empty()) timeText = std::to_string(time);
  currentURL_ = ResultAddress(TranslateOrEmpty(winURLTerm), login, station, timeText, specialPieces);
  ShowWebView(currentURL_);
}

void ScavengerHuntProgressbar::ShowWebView(const std::string& url) {
  CloseWebView();
  webView_ = makeWebView ? makeWebView() : std::make_shared<Platform::WebView::SimulatedWebView>();
  if (!webView_) return;
  webView_->OnMessage([](const Platform::WebView::WebMessage& message) {
    General::Logger::LogToConsole("CallFromJS[" + message.path + "]");
  });
  Platform::WebView::WebViewSettings settings;
  settings.transparentBackground = false;
  webView_->Apply(settings);
  const Engine::Screen& screen = Engine::Screen::Of(GetWorld());
  const int left = static_cast<int>(webViewDisplayMargin.x * screen.Width() / 100.0f);
  const int top = static_cast<int>(webViewDisplayMargin.y * screen.Height() / 100.0f);
  const int right = static_cast<int>(webViewDisplayMargin.z * screen.Width() / 100.0f);
  const int bottom = static_cast<int>(webViewDisplayMargin.w * screen.Height() / 100.0f);
  webView_->SetFrame({left, top, std::max(0, screen.Width() - left - right), std::max(0, screen.Height() - top - bottom)});
  webView_->SetVisible(true);
  webView_->Load(url);
  webView_->RunScript(kBridgeScript);
  if (Engine::Node* controls = webViewControls_.Get()) controls->SetActive(true);
  closeUsable_ = true;
  SetToggleUsable(url == TranslateOrEmpty(tutorialURLTerm));
  OnPageOpened.Raise(url);
}

void ScavengerHuntProgressbar::CloseWebView() {
  const bool wasOpen = webView_ != nullptr;
  if (webView_) {
    webView_->Close();
    webView_.reset();
  }
  if (Engine::Node* controls = webViewControls_.Get()) controls->SetActive(false);
  if (Engine::Toggle* toggle = showAgainToggle_.Get()) toggle->SetInteractable(false);
  closeUsable_ = false;
  popupToken_.Remove();
  if (wasOpen) OnPageClosed.Raise();
}

}  // namespace Mirvel::Content
