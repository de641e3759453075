// LayoutElement: the layout sizes a scene sets by hand on a UI node, over
// what its other components (texts, images) report: minimum, preferred and
// flexible width and height (-1 = not set), and ignoreLayout, which takes
// the node out of its parent group's layout altogether (the group neither
// places nor measures it). Its priority is 1, above the components' 0.
//
// Every setter that changes a value marks the layout for rebuild.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/ILayoutElement.h"

namespace Mirvel::Engine {

class LayoutElement : public Component, public ILayoutElement {
 public:
  bool IgnoreLayout() const { return ignoreLayout_; }
  void SetIgnoreLayout(bool ignore);

  float MinWidth() const override { return minWidth_; }
  float MinHeight() const override { return minHeight_; }
  float PreferredWidth() const override { return preferredWidth_; }
  float PreferredHeight() const override { return preferredHeight_; }
  float FlexibleWidth() const override { return flexibleWidth_; }
  float FlexibleHeight() const override { return flexibleHeight_; }
  int LayoutPriority() const override { return layoutPriority_; }
  void SetMinWidth(float v) { Set(minWidth_, v); }
  void SetMinHeight(float v) { Set(minHeight_, v); }
  void SetPreferredWidth(float v) { Set(preferredWidth_, v); }
  void SetPreferredHeight(float v) { Set(preferredHeight_, v); }
  void SetFlexibleWidth(float v) { Set(flexibleWidth_, v); }
  void SetFlexibleHeight(float v) { Set(flexibleHeight_, v); }
  void SetLayoutPriority(int priority);

  // Queues the layout this node takes part in.
  void SetDirty();

 protected:
  void OnEnable() override { SetDirty(); }
  void OnDisable() override { SetDirty(); }

 private:
  void Set(float& field, float value);

  bool ignoreLayout_ = false;
  float minWidth_ = -1.0f;
  float minHeight_ = -1.0f;
  float preferredWidth_ = -1.0f;
  float preferredHeight_ = -1.0f;
  float flexibleWidth_ = -1.0f;
  float flexibleHeight_ = -1.0f;
  int layoutPriority_ = 1;
};

}  // namespace Mirvel::Engine
