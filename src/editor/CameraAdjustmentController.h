// CameraAdjustmentController: the camera-image look (brightness, contrast,
// saturation, a tint blended with a mode and an amount, a bypass), set as
// global shader properties. A change from the panel's controls is set at
// once and recorded in the undo history (which also carries it to the
// guests) and stored with the current scene; a scene's stored look fades in
// over 2 s when the tour makes the scene current. A newer change to a
// property ends a running fade of that property: the fade never overwrites
// it. Presets (named lists of values) are kept in the player preference
// "CameraPresets" as compact JSON; "Neutral" is always there and cannot be
// deleted; a preset needs a name no other preset has.
//
// CameraPresetScript: one preset button: a tap applies the preset (one undo
// step per property, the last one undoing the whole preset; ignored while a
// popup is open), a press held for more than 1 s offers to delete it. A
// quarter second after it starts it shows the preset's name and colour
// (grey for a black one).
//
// The panel's title names the current station ("STATION " and its id).
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/CameraAdjustment.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/IEventSystemHandler.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "multiuser/GuidedTourCollaborators.h"

namespace Mirvel::Engine {
class Image;
class Text;
}  // namespace Mirvel::Engine
namespace Mirvel::General {
class IPopupWindow;
}
namespace Mirvel::Location {
class ContentManager;
}
namespace Mirvel::Multiuser {
class GuideModeController;
}

namespace Mirvel::Editor {

class CameraAdjustmentController;

class CameraPresetScript final : public Engine::Component,
                                 public Engine::IPointerDownHandler,
                                 public Engine::IPointerUpHandler,
                                 public Engine::IPointerClickHandler {
 public:
  static constexpr double kDeletePressSeconds = 1.0;
  static constexpr double kLookDelaySeconds = 0.25;
  static inline const glm::vec4 kBlackPresetColour{0.425f, 0.425f, 0.425f, 0.85f};
  Engine::WeakPtr<CameraAdjustmentController> cameraAdjustmentController;
  Data::CameraAdjustment preset;
  bool canBeDeleted = true;
  bool timerActive = false;
  // The button's label and the image that carries its colour (found below it when unset).
  Engine::WeakPtr<Engine::Text> label;
  Engine::WeakPtr<Engine::Image> colourImage;

  void ActivatePreset();
  // Pointer down (true) and up (false).
  void FingerDownTimer(bool isPressing);
  // The colour the button shows for a preset colour.
  static glm::vec4 ButtonColour(const glm::vec3& presetColour);

  void OnPointerDown(Engine::PointerEventData& data) override;
  void OnPointerUp(Engine::PointerEventData& data) override;
  void OnPointerClick(Engine::PointerEventData& data) override;

 protected:
  void Start() override;

 private:
  void ShowLook();
  Engine::ScheduleHandle timer_;
  double pressedAt_ = 0;
};

class CameraAdjustmentController final : public Engine::Component, public Multiuser::IGuideCameraAdjustment {
 public:
  static constexpr const char* kPresetsKey = "CameraPresets";
  static constexpr float kActivateFadeSeconds = 2.0f;

  // ---- set by the scene builder ----
  Engine::WeakPtr<Engine::Node> panel;  // shown while the panel is open
  Engine::WeakPtr<Engine::Node> presetParentContainer;
  Engine::WeakPtr<Location::ContentManager> contentManager;
  Engine::WeakPtr<General::IPopupWindow> popup;
  std::function<bool()> isPopupOpen;  // none: never
  Engine::WeakPtr<Engine::Node> presetButtonTemplate;  // none: bare preset nodes
  Engine::WeakPtr<Engine::Text> stationTitle;
  Engine::WeakPtr<Multiuser::GuideModeController> guideModeController;
  // The properties the panel has a control for (a change to another one is
  // shown but never remembered or recorded).
  std::set<std::string> shownControls;

  std::vector<Data::CameraAdjustment> presets;
  Engine::WeakPtr<CameraPresetScript> presetUpForDeletion;
  // The last value of each property, in the order the names first came.
  std::vector<std::pair<std::string, Data::CameraAdjustmentProperty>> LastCameraAdjustmentProperties;

  // Raised by every SetProperty (not by the frames of a fade).
  Engine::Event<const Data::CameraAdjustmentProperty&> OnPropertySet;

  CameraAdjustmentController();
  static Data::CameraAdjustment GetNeutralPreset();

  void SetProperty(const Data::CameraAdjustmentProperty& property, bool fromExternal);
  // A control's change: set, recorded and stored with the scene.
  void ChangeFromControl(const Data::CameraAdjustmentProperty& property);
  void SaveUndoAction(const Data::CameraAdjustmentProperty& property);
  void Activate(const Data::CameraAdjustment& adjustment) override;
  void SetDefaultCameraAdjustmentSettings();
  void FadeValue(const Data::CameraAdjustmentProperty& newProperty, float duration);
  // Applies a preset's values at once, one undo step per property.
  void ApplyPreset(const Data::CameraAdjustment& preset);

  void LoadPresets();
  void ShowSavePresetPopup();
  // False, with the refusal popup, for an empty or (when presets are stored) a taken name.
  bool SavePreset(const std::string& nameField);
  void DeletePreset();
  static std::string SerializePresets(const std::vector<Data::CameraAdjustment>& presetList);
  // None for a text that is not a preset list.
  static std::optional<std::vector<Data::CameraAdjustment>> ParsePresets(const std::string& text);

  const Data::CameraAdjustmentProperty* LastValue(const std::string& name) const;
  bool IsPanelOpen() const;
  void ShowPanel(bool show);
  bool PopupOpen() const { return isPopupOpen && isPopupOpen(); }
  // "STATION " and the current station's id; empty without a station.
  std::string StationTitleText() const;

 protected:
  void Start() override;

 private:
  void WriteShader(const Data::CameraAdjustmentProperty& property) const;
  void Remember(const Data::CameraAdjustmentProperty& property);
  void StoreWithScene();
  void ShowRefusal(const std::string& titleTerm, const std::string& messageTerm);
  void RefreshStationTitle();
  // The panel's controls of a property (switched-on ones only).
  void ShowOnControls(const Data::CameraAdjustmentProperty& property);

  // A change to a property counts up its stamp; a fade stops once it moved on.
  std::map<std::string, std::uint64_t> stamps_;
  std::uint64_t nextStamp_ = 0;
};

}  // namespace Mirvel::Editor
