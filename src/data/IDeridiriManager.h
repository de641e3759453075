// IDeridiriManager: what the tour data needs of the guide-mode content editor
// (the editor subsystem implements it): the flag that localization terms
// changed since their last export, and the refresh of the editor's lists
// after a term import.
//
// Owner: the editor component; holders keep a weak handle.
// Thread rules: main thread only.
#pragma once

namespace Mirvel::Data {

class IDeridiriManager {
 public:
  virtual ~IDeridiriManager() = default;
  // Sets or clears the editor's termDataChanged flag; the tour data only sets
  // it, the editor clears it after exporting the terms.
  virtual void SetTermDataChanged(bool changed) = 0;
  // Marks every list of the editor for refresh and refreshes the active page's.
  virtual void SetAllOrganizersDirty() = 0;
};

}  // namespace Mirvel::Data
