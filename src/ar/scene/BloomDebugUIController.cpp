/*
 * Lets a user tune a volume's bloom and colour grading with sliders and keeps the result in the
 * scene object's record. DownloadContent first copies stored values into the volume's profile,
 * then builds the rows from that profile, so the sliders start at the loaded values. From then on
 * the profile is the shared state: slider handlers write to it and raise _valueChanged, and a
 * once-a-second check turns the flag into one SaveValues call. Hue and saturation have no field of
 * their own in the profile; they are derived from the colour filter and written back through an
 * HSV conversion.
 */
#include "ar/scene/BloomDebugUIController.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/CalibrationEditing.h"
#include "data/DatabaseManager.h"
#include "data/ILoginState.h"
#include "data/JsonTextWriter.h"
#include "data/SceneObjectRecord.h"
#include "engine/CanvasGroup.h"
#include "engine/CloneMap.h"
#include "engine/InputNesting.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/PostProcessVolume.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/World.h"

namespace Mirvel::ARScene {

namespace {
// ToJson and FromJson both walk this list by index, so its order must match the field order of
// PostProcessingSettings and the values array in ToJson.
constexpr const char* kKeys[] = {"bloomIntensity", "bloomThreshold", "colorFilterHue", "colorFilterSaturation",
                                 "postExposure"};

// Hue is a fraction of a full turn, from 0 up to 1, not degrees.
struct Hsv {
  float h = 0, s = 0, v = 0;
};

// Black and grey have no hue, so they return early with h and s at 0, which also avoids dividing
// by zero. Alpha is ignored.
Hsv ToHsv(const glm::vec4& c) {
  const float maxC = std::max({c.r, c.g, c.b});
  const float minC = std::min({c.r, c.g, c.b});
  const float delta = maxC - minC;
  Hsv out;
  out.v = maxC;
  if (maxC <= 0 || delta <= 0) return out;
  out.s = delta / maxC;
  float h;
  if (c.r == maxC)
    h = (c.g - c.b) / delta;
  else if (c.g == maxC)
    h = 2.0f + (c.b - c.r) / delta;
  else
    h = 4.0f + (c.r - c.g) / delta;
  // h counts sixths of a turn here and is negative when red leads and blue exceeds green. For (1,
  // 0, 0.5) it is -0.5, which becomes -0.083 and wraps to about 0.917.
  h /= 6.0f;
  if (h < 0) h += 1.0f;
  out.h = h;
  return out;
}

// High dynamic range: the value may exceed 1.
glm::vec4 FromHsv(const Hsv& hsv) {
  // Only the fraction of the hue counts, so 1.0 gives the same colour as 0.0.
  const float h = (hsv.h - std::floor(hsv.h)) * 6.0f;
  const float s = std::clamp(hsv.s, 0.0f, 1.0f);
  const float v = hsv.v;
  // The modulo covers a tiny negative hue whose wrapped value rounds up to exactly 6.
  const int sector = static_cast<int>(std::floor(h)) % 6;
  const float f = h - std::floor(h);
  // For example h 0.25, s 0.5, v 2 falls in sector 1 with f 0.5, giving p 1 and q 1.5, so the
  // result is (1.5, 2, 1). Alpha always comes back as 1.
  const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (sector) {
    case 0: return {v, t, p, 1};
    case 1: return {q, v, p, 1};
    case 2: return {p, v, t, 1};
    case 3: return {p, q, v, 1};
    case 4: return {t, p, v, 1};
    default: return {v, p, q, 1};
  }
}
}  // namespace

void BloomDebugUIMenuItem::OnCloned(const Engine::CloneMap& map) {
  label = map.Map(label);
  slider = map.Map(slider);
}

std::string BloomDebugUIController::PostProcessingSettings::ToJson() const {
  Data::JsonTextWriter w(true);
  w.BeginObject();
  const float values[] = {bloomIntensity, bloomThreshold, colorFilterHue, colorFilterSaturation, postExposure};
  for (int i = 0; i < 5; ++i) {
    w.Name(kKeys[i]);
    w.Float(values[i]);
  }
  w.EndObject();
  std::string text = w.Take();
  // A record field holds the object alone, without the file's last line end.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::optional<BloomDebugUIController::PostProcessingSettings> BloomDebugUIController::PostProcessingSettings::FromJson(
    std::string_view text) {
  // Nesting depth is checked before the text reaches the parser.
  if (!Engine::JsonNestingWithin(text)) return std::nullopt;
  // With exceptions turned off, malformed text yields a discarded value, which the is_object test
  // then rejects.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  float values[5];
  for (int i = 0; i < 5; ++i) {
    const auto it = j.find(kKeys[i]);
    if (it == j.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    // The check is made on the double, before narrowing, and also limits the magnitude to one
    // million. One bad value rejects the whole set, so callers never see a partial result.
    if (!std::isfinite(v) || std::abs(v) > 1e6) return std::nullopt;
    values[i] = static_cast<float>(v);
  }
  return PostProcessingSettings{values[0], values[1], values[2], values[3], values[4]};
}

// Copies the references only. The changed flag, the schedule handle, the event tokens and the
// canvas group start empty, so a clone does not share the source's subscriptions or save check.
BloomDebugUIController::BloomDebugUIController(const BloomDebugUIController& other)
    : AbstractSceneObjectBehaviour(other),
      volume(other.volume),
      menuItemTemplate(other.menuItemTemplate),
      menuContainer(other.menuContainer),
      arCalibrationManager(other.arCalibrationManager),
      loginState(other.loginState) {}

void BloomDebugUIController::OnCloned(const Engine::CloneMap& map) {
  volume = map.Map(volume);
  menuItemTemplate = map.Map(menuItemTemplate);
  menuContainer = map.Map(menuContainer);
}

// The assigned reference wins; the singleton is asked for only if it already exists. The result
// may be null, so callers must check it.
ARCalibration::ARCalibrationManager* BloomDebugUIController::Calibration() const {
  if (auto* a = arCalibrationManager.Get()) return a;
  return ARCalibration::ARCalibrationManager::isInstantiated() ? ARCalibration::ARCalibrationManager::Instance()
                                                               : nullptr;
}

float BloomDebugUIController::GetHue(const glm::vec4& color) { return ToHsv(color).h; }
float BloomDebugUIController::GetSaturation(const glm::vec4& color) { return ToHsv(color).s; }
// Replaces the hue rather than adding to it, keeping saturation and brightness.
glm::vec4 BloomDebugUIController::ShiftHue(const glm::vec4& color, float hue) {
  Hsv hsv = ToHsv(color);
  hsv.h = hue;
  return FromHsv(hsv);
}
glm::vec4 BloomDebugUIController::ShiftSaturation(const glm::vec4& color, float saturation) {
  Hsv hsv = ToHsv(color);
  hsv.s = saturation;
  return FromHsv(hsv);
}

void BloomDebugUIController::Awake() {
  if (auto* group = GetNode().GetComponent<Engine::CanvasGroup>()) _canvasGroup = group->Weak<Engine::CanvasGroup>();
  ARCalibration::ARCalibrationManager* ar = Calibration();
  if (ARCalibration::ICalibrationEditing* editing = ar ? ar->calibrationEditing.Get() : nullptr) {
    auto weak = Weak<BloomDebugUIController>();
    showToken_ = editing->OnShowToolbar().Subscribe([weak] {
      if (BloomDebugUIController* self = weak.Get()) self->SetInteractable(false);
    });
    hideToken_ = editing->OnHideToolbar().Subscribe([weak] {
      if (BloomDebugUIController* self = weak.Get()) self->SetInteractable(true);
    });
    // The events report later changes only, so a toolbar that is already open has to be handled
    // here.
    if (editing->IsEditToolbarShown()) SetInteractable(false);
  }
}

void BloomDebugUIController::SetInteractable(bool interactable) {
  if (Engine::CanvasGroup* group = _canvasGroup.Get()) group->SetInteractable(interactable);
}

// The base call is needed as well: it aborts the retry routine and drops the cancel subscription.
void BloomDebugUIController::OnDestroy() {
  showToken_.Remove();
  hideToken_.Remove();
  AbstractSceneObjectBehaviour::OnDestroy();
}

void BloomDebugUIController::OnEnable() {
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  // Aborting the old handle first keeps a single check running.
  scheduler.Abort(_valueChangedCheck);
  _valueChangedCheck = scheduler.Every(
      1.0,
      [this] {
        // Dragging a slider can raise many changes, but they collapse into one save per tick. The
        // flag is cleared even when SaveValues returns without writing, so a user who is not the
        // owner does not trigger a new attempt every second.
        if (!_valueChanged) return;
        SaveValues();
        _valueChanged = false;
      },
      1.0, Anchor().Flag());
  if (Engine::PostProcessVolume* v = volume.Get()) v->SetEnabled(true);
}

void BloomDebugUIController::OnDisable() {
  GetWorld().GetScheduler().Abort(_valueChangedCheck);
  if (Engine::PostProcessVolume* v = volume.Get()) v->SetEnabled(false);
}

void BloomDebugUIController::Update() {
  Engine::PostProcessVolume* v = volume.Get();
  if (!v) return;
  const int layer = GetWorld().NameToLayer("Default");
  // Runs every frame, so a layer changed elsewhere is put back; a negative index skips this.
  if (layer >= 0 && v->GetNode().Layer() != layer) v->GetNode().SetLayer(layer);
}

// Answers success before returning, even when nothing was stored, so Initialize never starts its
// retry for this type. LoadValues must precede Init because the rows read their starting values
// from the profile.
void BloomDebugUIController::DownloadContent(OnComplete onComplete, OnProgress onProgress) {
  LoadValues();
  Init();
  if (onProgress) onProgress(1.0f);
  if (onComplete) onComplete(Results::Success);
}

bool BloomDebugUIController::IsOwner() const {
  const Data::ILoginState* login = loginState.Get();
  if (!login || !login->IsLoggedIn()) return false;
  ARCalibration::ARCalibrationManager* ar = Calibration();
  Data::DatabaseManager* db = ar && ar->databaseManager ? ar->databaseManager() : nullptr;
  // The conditional yields a temporary, which the const reference keeps alive until the function
  // ends.
  const auto& root = db ? db->GetVarevedodoData() : nullptr;
  // The match is exact, including case, and an empty or absent login never counts as owner.
  return root && root->login && !root->login->empty() && *root->login == login->LoggedInEmail();
}

void BloomDebugUIController::LoadValues() {
  if (!IsOwner()) return;
  Engine::PostProcessVolume* v = volume.Get();
  if (!v || !ObjectRecord) return;
  const std::string& stored = ObjectRecord->arTitle;
  // An empty title means nothing was saved yet, so the profile keeps its own values.
  if (stored.empty()) return;
  const std::optional<PostProcessingSettings> s = PostProcessingSettings::FromJson(stored);
  if (!s) return;
  Engine::VolumeProfile& profile = *v->profile;
  if (profile.bloom) {
    profile.bloom->intensity = s->bloomIntensity;
    profile.bloom->threshold = s->bloomThreshold;
  }
  if (profile.colorAdjustments) {
    // Only hue and saturation are stored; the filter's brightness stays as the profile has it.
    auto& colour = profile.colorAdjustments->colorFilter;
    colour = ShiftHue(colour, s->colorFilterHue);
    colour = ShiftSaturation(colour, s->colorFilterSaturation);
    profile.colorAdjustments->postExposure = s->postExposure;
  }
  profile.dirty = true;
}

void BloomDebugUIController::SaveValues() {
  if (!ObjectRecord) {
    Engine::Log::Error("ObjectRecord is null");
    return;
  }
  if (!IsOwner()) return;
  Engine::PostProcessVolume* v = volume.Get();
  // Both effects are required because FromJson accepts nothing less than the full set of keys.
  if (!v || !v->profile->bloom || !v->profile->colorAdjustments) return;
  const Engine::VolumeProfile& profile = *v->profile;
  PostProcessingSettings s;
  s.bloomIntensity = profile.bloom->intensity;
  s.bloomThreshold = profile.bloom->threshold;
  s.colorFilterHue = GetHue(profile.colorAdjustments->colorFilter);
  s.colorFilterSaturation = GetSaturation(profile.colorAdjustments->colorFilter);
  s.postExposure = profile.colorAdjustments->postExposure;
  // The record is updated first, then the editing side is told that content data changed.
  ObjectRecord->arTitle = s.ToJson();
  ARCalibration::ARCalibrationManager* ar = Calibration();
  if (ARCalibration::ICalibrationEditing* editing = ar ? ar->calibrationEditing.Get() : nullptr)
    editing->MarkContentDataChanged();
}

void BloomDebugUIController::AddRow(const char* label, float maximum, float value, std::function<void(float)> apply) {
  BloomDebugUIMenuItem* templ = menuItemTemplate.Get();
  Engine::Node* container = menuContainer.Get();
  if (!templ || !container) return;
  Engine::Node* row = GetWorld().Instantiate(templ->GetNode(), container);
  row->SetActive(true);
  auto* item = row->GetComponent<BloomDebugUIMenuItem>();
  if (!item) return;
  if (Engine::Text* text = item->label.Get()) text->SetText(label);
  Engine::Slider* slider = item->slider.Get();
  if (!slider) return;
  slider->SetMinValue(0.0f);
  slider->SetMaxValue(maximum);
  // Set without notifying, so showing the initial value does not count as a user change.
  slider->SetValueWithoutNotify(value);
  auto weak = Weak<BloomDebugUIController>();
  // The component owns the subscription, and the weak pointer makes a late event harmless once the
  // component is gone.
  Own(slider->OnValueChanged.Subscribe([weak, apply = std::move(apply)](float v) {
    BloomDebugUIController* self = weak.Get();
    if (!self) return;
    apply(v);
    self->_valueChanged = true;
    if (Engine::PostProcessVolume* volume = self->volume.Get()) volume->profile->dirty = true;
  }));
}

// Each call adds new rows without removing earlier ones. If colour adjustments are absent, the two
// bloom rows remain.
void BloomDebugUIController::Init() {
  Engine::PostProcessVolume* v = volume.Get();
  if (!v || !v->profile->bloom) {
    Engine::Log::Error("Bloom settings not found");
    return;
  }
  // Handlers capture this shared pointer, so the profile lives as long as they do.
  std::shared_ptr<Engine::VolumeProfile> profile = v->profile;
  AddRow("Intensity", 3.5f, profile->bloom->intensity, [profile](float x) { profile->bloom->intensity = x; });
  AddRow("Threshold", 1.0f, profile->bloom->threshold, [profile](float x) { profile->bloom->threshold = x; });
  if (!profile->colorAdjustments) {
    Engine::Log::Error("Color Adjustments settings not found");
    return;
  }
  auto& adjust = *profile->colorAdjustments;
  // The filter is read again on every move, so a hue change builds on the latest saturation rather
  // than the one seen at build time.
  AddRow("Color Filter Hue", 1.0f, GetHue(adjust.colorFilter), [profile](float x) {
    profile->colorAdjustments->colorFilter = ShiftHue(profile->colorAdjustments->colorFilter, x);
  });
  AddRow("Color Filter Intensity", 1.0f, GetSaturation(adjust.colorFilter), [profile](float x) {
    profile->colorAdjustments->colorFilter = ShiftSaturation(profile->colorAdjustments->colorFilter, x);
  });
  AddRow("Post Exposure", 2.5f, adjust.postExposure,
         [profile](float x) { profile->colorAdjustments->postExposure = x; });
}

}  // namespace Mirvel::ARScene
