// ICalibrationEditing: what the geospatial and cloud-anchor methods need of
// the guide-mode editor: whether its edit toolbar is shown, with its show
// and hide events (the anchor visual shows to editors then), and the flag
// that makes the editor save the station a calibration wrote into, and the
// in-AR editor's buttons to hide when a QR code switches the station.
// Implemented in the assembled app over the editor (app/CalibrationScreens);
// without one the toolbar counts as hidden and nothing is marked changed.
// Thread rules: main thread only.
#pragma once

#include "engine/Event.h"

namespace Mirvel::ARCalibration {

class ICalibrationEditing {
 public:
  virtual ~ICalibrationEditing() = default;
  virtual bool IsEditToolbarShown() const = 0;
  virtual Engine::Event<>& OnShowToolbar() = 0;
  virtual Engine::Event<>& OnHideToolbar() = 0;
  // The editor's dataChanged: the station is saved with what was written into it.
  virtual void MarkContentDataChanged() = 0;
  // The in-AR editor's default and manipulation buttons hidden (a station
  // switched by its QR code starts without a selection's tools).
  virtual void HideManipulationButtons() = 0;
};

}  // namespace Mirvel::ARCalibration
