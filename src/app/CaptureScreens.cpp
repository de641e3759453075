/*
 * Assembles the capture view and the button that opens it from nodes and components, and ties them
 * together with weak pointers and event listeners. BuildCaptureView fills the view from the global
 * and project settings, gives it an uploader, then lets two helpers add the controls and the
 * picture filters. BuildCaptureButton looks the finished view up in the world, so it has to run
 * second. Presses reach the view or the button behaviour through weak pointers, and what they
 * report ends up in the transcript with the prefix "capture: ".
 */
#include "app/CaptureScreens.h"

#include <optional>

#include "app/AppScenes.h"
#include "app/Global.h"
#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "data/CmsClientSettingsFile.h"
#include "data/EmbeddedCmsFiles.h"
#include "engine/AspectRatioFitter.h"
#include "engine/Image.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "ui/ButtonWidgets.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/PermissionsManager.h"
#include "platform/device/GalleryPicker.h"
#include "platform/media/ImageDecoder.h"
#include "platform/net/NetServices.h"
#include "engine/Button.h"
#include "frame/MobileDeviceInfo.h"
#include "location/ContentManager.h"
#include "engine/RectTransform.h"
#include "engine/VideoPlayer.h"
#include "engine/PostProcessVolume.h"
#include "screens/GlimoButtonBehaviour.h"
#include "screens/GlimoFilter.h"
#include "screens/GlimoModeMenu.h"
#include "screens/GlimoViewController.h"
#include "screens/OnboardingController.h"
#include "ui/PoiPanelLayoutController.h"

namespace Mirvel::App {

namespace {
// Over the app's canvases, under the popups' (100).
constexpr int kCaptureCanvasSortOrder = 50;
}  // namespace

namespace {

// The view's own buttons, and the mode menu under its capture button.
void BuildCaptureControls(Engine::World& world, Engine::Node& viewNode, Screens::GlimoViewController& view) {
  // The handlers outlive this function, so they hold the view weakly: a press that arrives after
  // the view is gone does nothing.
  auto weak = view.Weak<Screens::GlimoViewController>();
  // Makes a node with a label and a click handler. The action is a pointer to a member function of
  // the view, so one helper serves capture, share, back and the video preview; without a `parent`
  // the node goes directly under the view node.
  auto button = [&](const char* name, const char* label, void (Screens::GlimoViewController::*press)(),
                    Engine::Node* parent = nullptr) {
    Engine::Node* n = UiNode(world, parent ? *parent : viewNode, name);
    n->AddComponent<Engine::Text>()->SetText(label);
    view.Listen(n->AddComponent<Engine::Button>()->OnClick(), [weak, press] {
      if (Screens::GlimoViewController* v = weak.Get()) (v->*press)();
    });
    return n;
  };
  Engine::Node* capture = button(kViewCaptureButtonName, "Capture", &Screens::GlimoViewController::OnCaptureButton);
  UiNode(world, *capture, "HitBox");
  // A ring around the capture button that fills while recording.
  auto* fill = UiNode(world, *capture, "RecordingProgress")->AddComponent<Engine::Image>();
  // A filled radial image shows only the part its fill amount covers, so starting at zero keeps
  // the ring empty until the view raises the amount through the weak pointer it gets below.
  fill->SetType(Engine::ImageType::Filled);
  fill->SetFillMethod(Engine::FillMethod::Radial360);
  fill->SetFillAmount(0.0f);
  view.recordingProgressIndicator = fill->Weak<Engine::Image>();
  Engine::Node* share = button("GlimoShareButton", "Share", &Screens::GlimoViewController::Share);
  Engine::Node* back = button("GlimoBackButton", "Back", &Screens::GlimoViewController::OnBackButton);
  // In projects that allow it, a long press lets the visitor hide the back
  // button (its group alpha) and show it again; elsewhere it removes itself.
  // Top left, below the corner the log window's toggle keeps.
  back->GetComponent<Engine::RectTransform>()->SetGeometry({0, 1}, {0, 1}, {0, 1}, {200, 120}, {20, -150});
  // The show/hide component added next works on this group's alpha, so the group is put on the
  // node first.
  back->AddComponent<Engine::CanvasGroup>();
  back->AddComponent<UI::SquigglyUIShowHide>();

  // The preview: a photo's picture, or a video's frames, tapped to pause.
  // Each picture as large as fits the view at its own ratio.
  Engine::Node* preview = UiNode(world, viewNode, "Preview");
  // Anchors in opposite corners with a zero size delta keep the preview exactly as large as the
  // view node at any screen size.
  auto* previewRect = preview->GetComponent<Engine::RectTransform>();
  previewRect->SetAnchorMin({0.0f, 0.0f});
  previewRect->SetAnchorMax({1.0f, 1.0f});
  previewRect->SetSizeDelta({0.0f, 0.0f});
  // Adds a fitter that keeps its node inside the parent at a given ratio and returns it weakly, so
  // the view can set the ratio per picture. For example, a 4:3 picture in a 1080 by 1920 parent
  // comes out 1080 by 810.
  auto fitted = [](Engine::Node& n) {
    auto* fitter = n.AddComponent<Engine::AspectRatioFitter>();
    fitter->SetAspectMode(Engine::AspectRatioFitter::AspectMode::FitInParent);
    return fitter->Weak<Engine::AspectRatioFitter>();
  };
  Engine::Node* photo = UiNode(world, *preview, "PreviewImage");
  view.galleryGroup.previewImage = photo->AddComponent<Engine::RawImage>()->Weak<Engine::RawImage>();
  view.galleryGroup.previewFitter = fitted(*photo);
  // The video's node is itself the button that toggles playback, hence the empty label. It is made
  // under the preview, so it is hidden and shown along with it.
  Engine::Node* video = button("PreviewVideo", "", &Screens::GlimoViewController::ToggleVideo, preview);
  view.galleryGroup.videoImage = video->AddComponent<Engine::RawImage>()->Weak<Engine::RawImage>();
  view.galleryGroup.videoFitter = fitted(*video);
  auto* player = video->AddComponent<Engine::VideoPlayer>();
  // Otherwise activating the preview could start playback by itself, before the view asks for it.
  player->playOnAwake = false;
  view.galleryGroup.videoPlayer = player->Weak<Engine::VideoPlayer>();
  Engine::Node* icon = UiNode(world, *preview, "PlayIcon");
  icon->SetActive(false);
  view.playButtonSprite = icon->Weak();
  // Share sits beside the preview, not under it, so both have to be listed and both start
  // inactive. The photo, the video and the play icon are the preview's children and need no entry
  // of their own.
  view.galleryGroup.uiElements = {preview->Weak(), share->Weak()};
  for (Engine::Node* n : {preview, share}) n->SetActive(false);

  Engine::Node* menuNode = UiNode(world, viewNode, "ModeMenu");
  auto* menu = menuNode->AddComponent<Screens::GlimoModeMenu>();
  Engine::Node* row = UiNode(world, *menuNode, "ModeRow");
  menu->menu = row->GetComponent<Engine::RectTransform>()->Weak<Engine::RectTransform>();
  const char* labels[] = {"Photo", "Video", "Loop"};
  // Kept past the loop because the view is handed the first two labels afterwards. The size here
  // and the loop bound both have to match the number of entries in `labels`.
  Engine::Text* texts[3] = {};
  for (int i = 0; i < 3; ++i) {
    Engine::Node* item = UiNode(world, *row, std::string("Mode") + std::to_string(i));
    auto* rect = item->GetComponent<Engine::RectTransform>();
    // Items are spaced evenly from the row's start: with a spacing of 160, Photo lies at 0, Video
    // at 160 and Loop at 320.
    rect->SetAnchoredPosition({kModeItemSpacing * static_cast<float>(i), 0.0f});
    auto* text = item->AddComponent<Engine::Text>();
    text->SetText(labels[i]);
    texts[i] = text;
    auto* label = item->AddComponent<Screens::GlimoCarouselItem>();
    label->magneticScrollRect = menu->Weak<Screens::GlimoModeMenu>();
    label->image = text->Weak<Engine::Graphic>();
    // Equals the item's place in `menu->items`, as both grow by one in each pass. Adding an item
    // to the list elsewhere, or skipping one here, would make the two disagree.
    label->index = i;
    menu->items.push_back(rect->Weak<Engine::RectTransform>());
  }
  // Hangs under the menu node and not under the row, so moving the row does not carry the drag
  // area away. It also gets the capture button's rectangle, which is why that button is built
  // earlier.
  auto* drag = UiNode(world, *menuNode, "ModeMenuDrag")->AddComponent<Screens::GlimoMenuHorizontalDrag>();
  drag->modeMenu = menu->Weak<Screens::GlimoModeMenu>();
  drag->captureButton = capture->GetComponent<Engine::RectTransform>()->Weak<Engine::RectTransform>();
  // Called after the loop, when the menu already has its row and all three items.
  view.UseModeMenu(*menu);
  // Picks the texts by position, 0 for Photo and 1 for Video, so reordering `labels` means
  // changing these indices as well.
  view.UseModeLabels(*texts[0], *texts[1]);
  // These start hidden like the gallery group's nodes. The back button is in neither group, so
  // switching the groups leaves it alone.
  view.captureGroup.uiElements = {capture->Weak(), menuNode->Weak()};
  for (Engine::Node* n : {capture, menuNode}) n->SetActive(false);
}

// The picture filters under the mode menu; they tune the AR rig's camera volume.
void BuildCaptureFilters(Engine::World& world, Engine::Node& viewNode, Screens::GlimoViewController& view) {
  Engine::Node* row = UiNode(world, viewNode, "GlimoFilters");
  // One row of the filter table: `name` is the node's name, `label` is both the text on the button
  // and the name in the transcript, and `term` becomes the filter's `filterName`. An empty
  // optional means that the look does without that effect.
  struct Look {
    const char* name;
    const char* label;
    const char* term;
    std::optional<Engine::ColorAdjustmentsOverride> color;
    std::optional<Engine::BloomOverride> bloom;
  };
  // Warm has more red than blue (1.15 against 0.8) and Cool the reverse (0.8 against 1.2).
  // Original has neither override, so its profile carries no effect, and Glow is the one look with
  // bloom.
  const Look looks[] = {
      {"GlimoFilterNone", "Original", "", std::nullopt, std::nullopt},
      {"GlimoFilterWarm", "Warm", "GlimoUI.Filter.Warm", Engine::ColorAdjustmentsOverride{{1.15f, 1.0f, 0.8f, 1.0f}, 0.0f},
       std::nullopt},
      {"GlimoFilterCool", "Cool", "GlimoUI.Filter.Cool", Engine::ColorAdjustmentsOverride{{0.8f, 0.95f, 1.2f, 1.0f}, 0.0f},
       std::nullopt},
      {"GlimoFilterGlow", "Glow", "GlimoUI.Filter.Glow", Engine::ColorAdjustmentsOverride{{1.0f, 1.0f, 1.0f, 1.0f}, 0.25f},
       Engine::BloomOverride{1.0f, 0.6f}},
  };
  // A pointer, so the stored click handlers can copy it; capturing the world by value would try to
  // copy the world itself. The world has to outlive the handlers.
  Engine::World* where = &world;
  for (const Look& look : looks) {
    Engine::Node* n = UiNode(world, *row, look.name);
    n->AddComponent<Engine::Text>()->SetText(look.label);
    auto* filter = n->AddComponent<Screens::GlimoFilter>();
    filter->filterName = look.term;
    // Both overrides are assigned even when empty, so a look without one clears that field of the
    // profile. The filter must already have its profile here, straight after being added.
    filter->profile->colorAdjustments = look.color;
    filter->profile->bloom = look.bloom;
    filter->UseView(view);
    auto weak = filter->Weak<Screens::GlimoFilter>();
    // The label is copied into the handler because `look` and the table are locals that end with
    // this function.
    filter->Listen(n->AddComponent<Engine::Button>()->OnClick(), [weak, where, label = std::string(look.label)] {
      if (Screens::GlimoFilter* f = weak.Get()) {
        f->ActivateFilter();
        Transcript::Of(*where).Write("capture: filter " + label);
      }
    });
  }
  view.captureGroup.uiElements.push_back(row->Weak());
  row->SetActive(false);
}

}  // namespace

// Builds the view on its own canvas and returns it. `permissions` and `global` may be null: the
// fields they would fill then keep their defaults, and the view is built all the same.
Screens::GlimoViewController* BuildCaptureView(Engine::World& world, Engine::Node& canvas,
                                               General::PermissionsManager* permissions, General::Global* global) {
  // A canvas of its own beside the app's, on the default layer: the open
  // view switches the app's canvases off ("UI" and "POI"), never itself.
  Engine::Node* own = &canvas;
  // A canvas without a parent leaves nowhere to put a sibling, so the view is then built on
  // `canvas` itself.
  if (Engine::Node* root = canvas.Parent()) {
    own = UiNode(world, *root, "GlimoCanvas");
    own->SetLayer(0);
    own->AddComponent<Engine::Canvas>()->SetSortOrder(kCaptureCanvasSortOrder);
  }
  Engine::Node* node = UiNode(world, *own, "GlimoView");
  auto* view = node->AddComponent<Screens::GlimoViewController>();
  if (permissions) view->permissions = permissions->Weak<General::PermissionsManager>();
  // Asked for at each call instead of copied once, so canvases added to the list after this point
  // are included. It reads the Global instance of that moment, not the parameter of the same name,
  // and gives an empty list when there is none.
  view->sceneCanvases = [] {
    General::Global* global = General::Global::isInstantiated() ? General::Global::Instance() : nullptr;
    return global ? global->allSceneCanvases : std::vector<Engine::WeakPtr<Engine::Canvas>>{};
  };
  if (global) view->analytics = global->cloudBackend;
  // Collected from two sources, the CMS client settings and then the active project's
  // configuration. It has to be complete before the uploader is made, because it is moved into it.
  Screens::GlimoUploadSettings upload;
  if (global && global->cmsClientSettings) {
    upload.cmsBaseAddress = global->cmsClientSettings->cmsBaseAddress;
    upload.captureFolderId = global->cmsClientSettings->captureFolderId;
  }
  if (global) {
    auto weakGlobal = global->Weak<General::Global>();
    view->restoreScreenOrientations = [weakGlobal] {
      if (General::Global* g = weakGlobal.Get()) g->SetAllowedScreenOrientations();
    };
  }
  // Without an active project configuration, the view and the upload settings keep their own
  // defaults.
  if (auto settings = world.Service<General::ActiveProjectConfiguration>().Get()) {
    view->targetFPS = settings->targetFPS;
    view->automaticallyUpload = settings->automaticallyUploadGlimosAndOfferQRCode;
    view->useCountdownBeforeCapture = settings->useGlimoCountdownBeforeCapture;
    view->allowOpeningGalleryFromPreview = settings->allowOpeningGalleryFromGlimoPreview;
    upload.accessToken = settings->defaultCMSAccessToken;
    upload.shareReadOnlyToken = settings->glimoShareReadOnlyToken;
    upload.postToSlack = settings->postToSlackOnGlimoCapture;
    upload.slackWebhookUrl = settings->slackWebhookUrl;
    upload.leadingSlackMessage = settings->leadingSlackMessage;
  }
  // On this machine the uploads stay in the data folder's embedded CMS.
  std::shared_ptr<Platform::Net::IHttpClient> http = Platform::Net::NetServices::Of(world).Http();
  // With an embedded folder set, the client is wrapped in one that works on that folder and
  // receives the network client as its last argument. This reads the base address and the access
  // token from `upload`, so it must come before `upload` is moved.
  if (const std::filesystem::path& embedded = Data::EmbeddedCmsFiles::Of(world).folder; !embedded.empty())
    http = std::make_shared<Data::EmbeddedCmsFilesClient>(world, embedded, upload.cmsBaseAddress, upload.accessToken,
                                                          std::move(http));
  // Both arguments are moved from, so neither `upload` nor `http` may be used below this line.
  view->uploader = std::make_unique<Screens::GlimoUploader>(std::move(upload), std::move(http));
  Engine::World* where = &world;
  view->uploader->report = [where](const std::string& line) { Transcript::Of(*where).Write("capture: " + line); };
  // Makes a picture node that starts inactive; the view receives a weak pointer to its image and
  // shows it when needed.
  auto image = [&](const char* name) {
    Engine::Node* n = UiNode(world, *node, name);
    n->SetActive(false);
    return n->AddComponent<Engine::RawImage>()->Weak<Engine::RawImage>();
  };
  // The watermark is optional: with no resources folder it is skipped silently, while a file that
  // does not decode is noted in the transcript. In both cases the view is built without artwork.
  if (global && !global->resourcesFolder.empty()) {
    const std::filesystem::path file = global->resourcesFolder / kWatermarkFile;
    Platform::Media::DecodedImage artwork = Platform::Media::DecodeImageFile(file);
    if (artwork.status == Platform::Media::ImageDecodeStatus::Ok)
      view->watermarkArtwork = std::move(artwork.texture);
    else
      Transcript::Of(world).Write("capture: no watermark: " + artwork.error);
  }
  view->qrCodeImage = image("QrCode");
  view->firstThumbnail = image(kFirstThumbnailName);
  view->secondThumbnail = image("SecondThumbnail");
  // Either thumbnail opens the device gallery's picker.
  for (const auto& thumbnail : {view->firstThumbnail, view->secondThumbnail}) {
    auto weak = view->Weak<Screens::GlimoViewController>();
    view->Listen(thumbnail.Get()->GetNode().AddComponent<Engine::Button>()->OnClick(), [weak] {
      if (Screens::GlimoViewController* v = weak.Get()) v->OpenGallery();
    });
  }
  Engine::Node* countdown = UiNode(world, *node, "Countdown");
  countdown->SetActive(false);
  view->countdownText = countdown->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  // The controls come first because they assign the capture group's list afresh, while the filters
  // append their row to it. In the other order the filter row would drop out of the group.
  BuildCaptureControls(world, *node, *view);
  BuildCaptureFilters(world, *node, *view);
  view->Listen(view->OnCaptureReport, [where](const std::string& line) { Transcript::Of(*where).Write("capture: " + line); });
  view->Listen(view->OnViewDidBecomeVisible, [where] { Transcript::Of(*where).Write("capture: view shown"); });
  view->Listen(view->OnViewDidBecomeInvisible, [where] { Transcript::Of(*where).Write("capture: view hidden"); });
  return view;
}

// Finds the view, the AR manager, the content manager and the panel by searching the world; one
// that is not there leaves its pointer unset. The returned behaviour belongs to the holder, not to
// the node the visitor taps.
Screens::GlimoButtonBehaviour* BuildCaptureButton(Engine::World& world, Engine::Node& canvas,
                                                  Screens::OnboardingController* onboarding, General::Global* global) {
  Engine::Node* holder = UiNode(world, canvas, "GlimoButtonGroup");
  holder->SetActive(false);  // woken with its collaborators set
  Engine::Node* node = UiNode(world, *holder, kCaptureButtonName);
  node->SetActive(false);
  node->AddComponent<Engine::Text>()->SetText("Capture");
  auto* press = node->AddComponent<Engine::Button>();
  // Placed on the holder and given the tappable node as `button`, so hiding that node does not
  // switch off the behaviour that has to show it again.
  auto* button = holder->AddComponent<Screens::GlimoButtonBehaviour>();
  button->button = node->Weak();
  if (auto* view = world.FindComponent<Screens::GlimoViewController>(true))
    button->view = view->Weak<Screens::GlimoViewController>();
  if (auto* ar = world.FindComponent<ARCalibration::ARCalibrationManager>(true))
    button->ar = ar->Weak<ARCalibration::ARCalibrationManager>();
  if (auto* content = world.FindComponent<Location::ContentManager>(true))
    button->content = content->Weak<Location::ContentManager>();
  if (auto* sheet = world.FindComponent<UI::PoiPanelLayoutController>(true))
    button->panel = sheet->Weak<UI::PoiPanelLayoutController>();
  if (global) button->analytics = global->cloudBackend;
  button->isPhone = General::MobileDeviceInfo::GetDeviceType() == General::MobileDeviceInfo::MobileDeviceType::Phone;
  if (auto settings = world.Service<General::ActiveProjectConfiguration>().Get())
    button->permissionBasedOnboarding = settings->permissionBasedOnboarding;
  // Without an onboarding, `showForRemainingPermissions` stays an empty function, so it has to be
  // checked before it is called.
  if (onboarding) {
    auto weak = onboarding->Weak<Screens::OnboardingController>();
    // The onboarding is inactive once finished: it is woken before it asks.
    button->showForRemainingPermissions = [weak] {
      if (Screens::OnboardingController* o = weak.Get()) {
        o->GetNode().SetActive(true);
        o->ShowForRemainingPermissions();
      }
    };
  }
  auto weak = button->Weak<Screens::GlimoButtonBehaviour>();
  button->Listen(press->OnClick(), [weak] {
    if (Screens::GlimoButtonBehaviour* b = weak.Get()) b->OnGlimoButtonClick();
  });
  Engine::World* where = &world;
  button->Listen(button->OnShownChanged, [where](bool shown) {
    Transcript::Of(*where).Write(std::string("capture: button ") + (shown ? "shown" : "hidden"));
  });
  // Comes last so that the listeners are in place as well and the first change of visibility
  // reaches the transcript. The tappable node stays inactive until the behaviour shows it.
  holder->SetActive(true);
  return button;
}

}  // namespace Mirvel::App
