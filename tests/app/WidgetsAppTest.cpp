// The UI widgets on the assembled app: the intro video's blurred backdrop
// follows the real video, the preview backdrop's glass reads the map
// camera's blur on the map and the AR camera's once AR is on, and the log
// window folds open and shut.
#include <gtest/gtest.h>

#include "app/TourPhones.h"
#include "app/Global.h"
#include "content/FullscreenMediaController.h"
#include "engine/Camera.h"
#include "engine/Material.h"
#include "engine/RectTransform.h"
#include "engine/VideoPlayer.h"
#include "engine/GlobalShaderProperties.h"
#include "engine/Texture2D.h"
#include "location/PreviewPanelController.h"
#include "ui/Blur.h"
#include "ui/BlurEnabler.h"
#include "ui/PanelHandler.h"
#include "ui/TranslucentImage.h"

namespace Mirvel::App {
namespace {

struct Widgets : ::testing::Test, TourPhones {
  using TourPhones::Run;
  TourPhone phone{"phone", nullptr};
  Widgets() { phones = {&phone}; }
};

TEST_F(Widgets, TheIntroVideosBackdropBlursItsFramesAtAQuarterOfTheirSize) {
  phone.Start();
  EnterFirstStation(phone);
  ASSERT_TRUE(RunUntil(phone, "video: playing station001-intro", 5)) << phone.Dump();
  Run(2.0);
  phone.On([](Engine::World& w) {
    auto* blur = w.FindComponent<UI::Blur>(true);
    auto* viewer = w.FindComponent<Content::FullscreenMediaController>(true);
    Engine::VideoPlayer* player = viewer->videoComponent.Get();
    EXPECT_GT(blur->BlurCount(), 0);
    if (!blur->_dstRT || !player->Texture()) return ADD_FAILURE() << "no blurred picture", true;
    EXPECT_EQ(blur->_dstRT->Width(), player->Texture()->Width() / 4);
    EXPECT_EQ(blur->_outputImageMaterial->GetTexture("_Blur"), blur->_dstRT);
    return true;
  });
}

TEST_F(Widgets, ThePreviewBackdropReadsTheMapCameraThenTheARCamera) {
  phone.Start();
  auto glassSource = [](Engine::World& w) -> UI::TranslucentImageSource* {
    auto* preview = w.FindComponent<Location::PreviewPanelController>(true);
    auto* glass = preview->blurBackground.Get()->GetNode().GetComponentInChildren<UI::TranslucentImage>(true);
    return glass->source.Get();
  };
  phone.On([&](Engine::World& w) {
    auto* global = w.FindComponent<General::Global>(true);
    EXPECT_EQ(glassSource(w), global->mapCameraTranslucentSource.Get());
    EXPECT_EQ(General::GlobalShaderProperties::Of(w).GetGlobalFloat("_BlurDisabled"), 0.0f);
    return true;
  });
  EnterFirstStation(phone);
  ASSERT_TRUE(RunUntil(phone, "ar: on", 5)) << phone.Dump();
  Run(1.0);
  phone.On([&](Engine::World& w) {
    UI::TranslucentImageSource* source = glassSource(w);
    EXPECT_TRUE(source && source->GetNode().GetComponent<Engine::Camera>() &&
                source != w.FindComponent<General::Global>(true)->mapCameraTranslucentSource.Get())
        << "the AR camera's source";
    EXPECT_TRUE(source && source->Enabled());
    return true;
  });
}

TEST_F(Widgets, TheLogWindowFoldsOpenAndShut) {
  phone.Start();
  const std::size_t mark = phone.timed.size();
  phone.On([](Engine::World& w) {
    w.FindComponent<UI::PanelHandler>(true)->FoldOut(true);
    w.FindComponent<UI::PanelHandler>(true)->FoldOut(false);
    return true;
  });
  Run(1.0);
  EXPECT_FALSE(phone.Line("panel: log window opened", mark).empty()) << phone.Dump();
  EXPECT_FALSE(phone.Line("panel: log window closed", mark).empty()) << phone.Dump();
}

}  // namespace
}  // namespace Mirvel::App
