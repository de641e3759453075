/*
 * Checks that UI components take their colours, text styles and pictures from a registered theme
 * and from the screen's orientation. The fixtures build a world holding a theme and a project
 * manager, then add small nodes whose theming component applies itself on activation or, for
 * pictures, when the screen turns. Most tests read the result back from the graphic on the same
 * node. Theme, manager settings and world are shared state within a test, so a theme edit shows up
 * only in components that apply afterwards. Several tests repaint a graphic white first, so that a
 * skipped application can be told from a repeated one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/AspectRatioFitter.h"
#include "engine/Image.h"
#include "engine/RawImage.h"
#include "engine/Screen.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/MirvelProjectManager.h"
#include "ui/ApplyColorTheming.h"
#include "ui/ApplyImageByOrientation.h"
#include "ui/ApplyTextTheming.h"
#include "ui/DetectDeviceOrientationChange.h"
#include "ui/RawImageAspectFitter.h"
#include "ui/ThemeAssets.h"

namespace Mirvel::UI {
namespace {

using Engine::Node;
using Engine::ScreenOrientation;
using Engine::TextAnchor;

// The alphas matter as much as the hues: blue's 0.5 shows that a theme colour's alpha is copied
// too, since the graphics start out opaque white.
const glm::vec4 kRed{1, 0, 0, 1};
const glm::vec4 kBlue{0, 0, 1, 0.5f};
const glm::vec4 kGreen{0, 1, 0, 1};
const glm::vec4 kWhite{1, 1, 1, 1};

// A main scene with its project manager and a registered theme (the
// project's own: the configuration names none).
class ThemedWorld : public ::testing::Test {
 protected:
  // ViewBackgroundColor is listed twice on purpose, red first and blue last, so a test can tell
  // which entry a lookup picked. The list has three entries but two distinct names, and
  // registering it appends the names that are missing.
  void SetUp() override {
    theme = std::make_shared<ThemeConfiguration>();
    theme->colors = {{"ViewBackgroundColor", kRed}, {"PopupBackgroundColor", kGreen}, {"ViewBackgroundColor", kBlue}};
    ThemeAssets::Of(world).Register("", theme);
    world.Build([&] {
      manager = world.CreateNode("MirvelProjectManager")->AddComponent<General::MirvelProjectManager>();
      manager->settings = std::make_shared<General::ProjectConfiguration>();
    });
  }

  // Builds a node with the given graphic and a colour theming beside it, and returns the theming
  // once it has been activated. The graphic is added and painted first, so the start colour is in
  // place before the theme is applied.
  template <class Graphic>
  ApplyColorTheming* ColoredNode(const std::string& colorName, bool dontSetAlpha = false, glm::vec4 start = kWhite) {
    ApplyColorTheming* theming = nullptr;
    // Components added inside Build become active when the lambda is done, so the fields set after
    // AddComponent already count in the first application. Setting them after Build would need
    // another ApplyTheme call.
    world.Build([&] {
      Node* n = world.CreateNode("element");
      n->AddComponent<Graphic>()->SetColor(start);
      theming = n->AddComponent<ApplyColorTheming>();
      theming->colorName = colorName;
      theming->dontSetAlphaValue = dontSetAlpha;
    });
    return theming;
  }
  // Works from any component to the graphic on its node. The lookup result is dereferenced
  // unchecked, so the node must carry a graphic.
  static glm::vec4 ColorOf(const Engine::Component* c) {
    return c->GetNode().GetComponent<Engine::Graphic>()->Color();
  }

  // Members are constructed in this order and destroyed in reverse, so the world must stay
  // declared before the scope that refers to it.
  Engine::World world;
  Engine::World::Scope scope{world};
  std::shared_ptr<ThemeConfiguration> theme;
  General::MirvelProjectManager* manager = nullptr;
};

// ---- Colours ------------------------------------------------------------

TEST_F(ThemedWorld, ColourThemingTakesTheLastEntryWhereCodeTakesTheFirst) {
  // Three entries plus 25 added names give 28; the repeated name is kept rather than merged. This
  // is an ASSERT because the lookups below depend on that list.
  ASSERT_EQ(theme->colors.size(), 28u) << "registering completed the list (25 names were missing)";
  auto* image = ColoredNode<Engine::Image>("ViewBackgroundColor");
  auto* text = ColoredNode<Engine::Text>("ViewBackgroundColor");
  EXPECT_EQ(ColorOf(image), kBlue) << "applied when it became active";
  EXPECT_EQ(ColorOf(text), kBlue) << "any graphic";
  // The lookup by enum value stops at the first entry, red, while the component above ended up
  // with the last one, blue.
  EXPECT_EQ(theme->GetColor(ColorName::ViewBackgroundColor), kRed);
  EXPECT_EQ(image->projectManager.Get(), manager) << "the scene's project manager is taken";
}

TEST_F(ThemedWorld, ColourThemingRules) {
  struct Case {
    const char* name;
    const char* colorName;
    bool dontSetAlpha;
    glm::vec4 expected;
    const char* nameAfter;
  };
  // Alpha 0.25 differs from the theme's alphas, so keeping the graphic's own alpha gives {0, 1, 0,
  // 0.25} where a full copy gives {0, 1, 0, 1}.
  const glm::vec4 start{0.3f, 0.3f, 0.3f, 0.25f};
  // For the unset name two rules combine: the component adopts the name of the first entry, then
  // looks that name up and takes its last entry. That is why blue is expected although the first
  // entry itself is red.
  const Case cases[] = {
      {"named", "PopupBackgroundColor", false, kGreen, "PopupBackgroundColor"},
      {"own alpha kept", "PopupBackgroundColor", true, {0, 1, 0, 0.25f}, "PopupBackgroundColor"},
      {"unset name takes the first entry's", "", false, kBlue, "ViewBackgroundColor"},
      {"no entry leaves the graphic alone", "NoSuchColor", false, start, "NoSuchColor"},
  };
  for (const Case& c : cases) {
    auto* theming = ColoredNode<Engine::Image>(c.colorName, c.dontSetAlpha, start);
    EXPECT_EQ(ColorOf(theming), c.expected) << c.name;
    EXPECT_EQ(theming->colorName, c.nameAfter) << c.name;
  }
}

// The component remembers the colour it last applied. A name that stops matching therefore brings
// back green over the white painted in between, whereas a new component with an unknown name
// leaves its graphic at the starting colour.
TEST_F(ThemedWorld, WithoutAMatchTheColourAppliedBeforeIsAppliedAgain) {
  auto* theming = ColoredNode<Engine::Image>("PopupBackgroundColor");
  auto* graphic = theming->GetNode().GetComponent<Engine::Graphic>();
  graphic->SetColor(kWhite);
  theming->colorName = "Renamed";
  theming->ApplyTheme(false);
  EXPECT_EQ(graphic->Color(), kGreen);
}

TEST_F(ThemedWorld, ColourThemingDoesNothingWhenDisabledOrWithoutTheme) {
  auto* theming = ColoredNode<Engine::Image>("PopupBackgroundColor");
  auto* graphic = theming->GetNode().GetComponent<Engine::Graphic>();
  EXPECT_EQ(theming->GetColorNames(), theme->ColorNames());

  graphic->SetColor(kWhite);
  // The direct ApplyTheme call must respect the disabled state as well, not just the automatic
  // application on activation.
  theming->SetEnabled(false);
  theming->ApplyTheme(false);
  EXPECT_EQ(graphic->Color(), kWhite) << "disabled";

  theming->SetEnabled(true);  // applies again on enable
  EXPECT_EQ(graphic->Color(), kGreen);

  graphic->SetColor(kWhite);
  // Registering null replaces the theme under the same key, so both the colour and the list of
  // names offered disappear.
  ThemeAssets::Of(world).Register("", nullptr);
  theming->ApplyTheme(false);
  EXPECT_EQ(graphic->Color(), kWhite) << "no theme";
  EXPECT_TRUE(theming->GetColorNames().empty());

  // The project's own theme is available again, so white at the end can only come from the
  // configured name: a named theme that is missing does not fall back to this one.
  ThemeAssets::Of(world).Register("", theme);
  auto settings = std::make_shared<General::ProjectConfiguration>();
  settings->theme.name = "Other";
  manager->settings = settings;
  theming->ApplyTheme(false);
  EXPECT_EQ(graphic->Color(), kWhite) << "the configuration names a theme that is not there";
}

// Uses its own world instead of the fixture, because the fixture always creates a manager. A theme
// is registered all the same, which leaves the manager as the missing piece; without it the name
// is not filled in from the first entry either.
TEST(ColourTheming, WithoutProjectManagerNothingHappens) {
  Engine::World world;
  Engine::World::Scope scope(world);
  ThemeAssets::Of(world).Register("", std::make_shared<ThemeConfiguration>());
  Node* n = world.CreateNode("element");
  auto* image = n->AddComponent<Engine::Image>();
  image->SetColor(kWhite);
  auto* theming = n->AddComponent<ApplyColorTheming>();
  EXPECT_EQ(image->Color(), kWhite);
  EXPECT_TRUE(theming->colorName.empty());
  EXPECT_TRUE(theming->GetColorNames().empty());
}

// ---- Texts --------------------------------------------------------------

ThemeTextClass Class(const std::string& name, float size) {
  ThemeTextClass c;
  c.className = name;
  c.fontSize = size;
  return c;
}

TEST_F(ThemedWorld, TextClassIsChosenByNameOnlyAmongTwoOrMore) {
  struct Case {
    const char* name;
    std::vector<ThemeTextClass> classes;
    const char* textClassName;
    float expectedSize;  // 14: the text's own size, nothing applied
    // Kept apart from the size because a class can be found and still not be applied: the nameless
    // class ends up in textClass while the size stays 14.
    bool classFound;
  };
  const Case cases[] = {
      {"named", {Class("Title", 50), Class("Body", 30)}, "Body", 30, true},
      {"first of a repeated name", {Class("Title", 50), Class("Body", 30), Class("Body", 20)}, "Body", 30, true},
      {"empty name: the first", {Class("Title", 50), Class("Body", 30)}, "", 50, true},
      {"unknown name changes nothing", {Class("Title", 50), Class("Body", 30)}, "Caption", 14, false},
      {"a single class applies whatever the name", {Class("Only", 33)}, "Caption", 33, true},
      {"a class without name changes nothing", {Class("", 50), Class("Body", 30)}, "", 14, true},
      {"no classes", {}, "Body", 14, false},
  };
  for (const Case& c : cases) {
    // The classes are replaced before the node is built, since the new theming reads them on
    // activation.
    theme->textClasses = c.classes;
    ApplyTextTheming* theming = nullptr;
    world.Build([&] {
      Node* n = world.CreateNode("text");
      n->AddComponent<Engine::Text>();
      theming = n->AddComponent<ApplyTextTheming>();
      theming->textClassName = c.textClassName;
    });
    // The test never assigns textComponent; the theming finds the text on its own node.
    EXPECT_EQ(theming->textComponent->FontSize(), c.expectedSize) << c.name;
    EXPECT_EQ(theming->textClass.has_value(), c.classFound) << c.name;
  }
}

TEST_F(ThemedWorld, TextClassSetsEveryStyleAndTheFlagsGateTheirParts) {
  ThemeTextClass c = Class("Title", 48);
  c.font.name = "Harbour-Bold";
  c.alignment = TextAnchor::LowerRight;
  c.fontStyles = Engine::FontStyles::Bold | Engine::FontStyles::Italic;
  // The fractions show that the limits are rounded to the nearest whole number: 20.4 becomes 20
  // and 70.6 becomes 71, where cutting off would give 70.
  c.autosizeFontMin = 20.4f;
  c.autosizeFontMax = 70.6f;
  c.textColor = kGreen;
  c.characterSpacing = 3.0f;
  c.lineSpacing = -25.0f;
  theme->textClasses = {c};
  theme->poiPanelStyleSheet.name = "unused here";

  struct Flags {
    bool autoSizing, alignment, color;
  };
  // A new text is built for each set of flags, so the pass with flags off compares against
  // untouched defaults and not against values left by the first pass.
  for (const Flags f : {Flags{true, true, true}, Flags{false, false, false}}) {
    Engine::Text* text = nullptr;
    world.Build([&] {
      Node* n = world.CreateNode("text");
      text = n->AddComponent<Engine::Text>();
      text->SetFont("Default");
      auto* theming = n->AddComponent<ApplyTextTheming>();
      theming->setAutoSizing = f.autoSizing;
      theming->setAlignment = f.alignment;
      theming->setColor = f.color;
    });
    SCOPED_TRACE(f.autoSizing ? "flags on" : "flags off");
    EXPECT_EQ(text->Font(), "Harbour-Bold");
    EXPECT_EQ(text->FontStyle(), c.fontStyles);
    EXPECT_EQ(text->FontSize(), 48.0f);
    EXPECT_FLOAT_EQ(text->LineSpacing(), 0.75f) << "1 + lineSpacing / 100";
    EXPECT_EQ(text->CharacterSpacing(), 3.0f);
    // With the flag off the text keeps its own alignment, UpperLeft; the colour check below works
    // the same way with white.
    EXPECT_EQ(text->Alignment(), f.alignment ? TextAnchor::LowerRight : TextAnchor::UpperLeft);
    EXPECT_EQ(text->ResizeTextForBestFit(), f.autoSizing);
    if (f.autoSizing) {
      EXPECT_EQ(text->ResizeTextMinSize(), 20);
      EXPECT_EQ(text->ResizeTextMaxSize(), 71);
    }
    EXPECT_EQ(text->Color(), f.color ? kGreen : kWhite);
  }

  // A class without a font keeps the text's.
  theme->textClasses[0].font = {};
  Engine::Text* text = nullptr;
  world.Build([&] {
    Node* n = world.CreateNode("text");
    text = n->AddComponent<Engine::Text>();
    text->SetFont("Default");
    n->AddComponent<ApplyTextTheming>();
  });
  EXPECT_EQ(text->Font(), "Default");
}

TEST_F(ThemedWorld, WithColourThemingOnTheNodeTheTextColourComesFromItOnly) {
  ThemeTextClass c = Class("Body", 30);
  c.textColor = kRed;
  theme->textClasses = {c};
  // Both orders are tried because the text theming must notice the colour theming whether it was
  // added before or after it.
  for (bool textFirst : {true, false}) {
    Engine::Text* text = nullptr;
    ApplyTextTheming* textTheming = nullptr;
    world.Build([&] {
      Node* n = world.CreateNode("text");
      text = n->AddComponent<Engine::Text>();
      if (textFirst) textTheming = n->AddComponent<ApplyTextTheming>();
      n->AddComponent<ApplyColorTheming>()->colorName = "PopupBackgroundColor";
      if (!textFirst) textTheming = n->AddComponent<ApplyTextTheming>();
    });
    SCOPED_TRACE(textFirst ? "text theming added first" : "colour theming added first");
    EXPECT_EQ(text->Color(), kGreen);
    // Applying the text theming once more makes it the last to run, so green here cannot be owed
    // to the colour theming having painted over red.
    textTheming->ApplyTheme(false);
    EXPECT_TRUE(textTheming->hasColorTheming);
    EXPECT_EQ(text->Color(), kGreen) << "the class colour never wins";
    EXPECT_EQ(text->FontSize(), 30.0f) << "the rest of the class is applied";
  }
}

// The list keeps repeated names and the theme's order, although selecting by name reaches just the
// first of the repeats.
TEST_F(ThemedWorld, TextClassNamesListTheThemesClassesInOrder) {
  theme->textClasses = {Class("Title", 50), Class("Body", 30), Class("Title", 10)};
  ApplyTextTheming* theming = nullptr;
  world.Build([&] {
    Node* n = world.CreateNode("text");
    n->AddComponent<Engine::Text>();
    theming = n->AddComponent<ApplyTextTheming>();
  });
  EXPECT_EQ(theming->GetTextClasses(), (std::vector<std::string>{"Title", "Body", "Title"}));
}

// ---- Pictures by orientation --------------------------------------------

class OrientedWorld : public ThemedWorld {
 protected:
  // The base set-up must run first, as it provides the theme and the manager. The two textures
  // have inverse proportions, so the aspect ratio also tells which one is shown.
  void SetUp() override {
    ThemedWorld::SetUp();
    portrait = std::make_shared<Engine::Texture2D>(9, 16);
    landscape = std::make_shared<Engine::Texture2D>(16, 9);
    world.RunFor(1.0);  // past the orientation detector's throttle
  }

  // The raw image gets both fitter components, which the aspect ratio check relies on. Without
  // withLandscape the landscape picture stays null, which is the case for falling back to the
  // portrait one.
  ApplyImageByOrientation* Pictured(bool withImage, bool withRaw, bool withLandscape = true) {
    ApplyImageByOrientation* theming = nullptr;
    world.Build([&] {
      Node* n = world.CreateNode("picture");
      if (withImage) n->AddComponent<Engine::Image>();
      if (withRaw) {
        n->AddComponent<Engine::RawImage>();
        n->AddComponent<Engine::AspectRatioFitter>();
        n->AddComponent<RawImageAspectFitter>();
      }
      theming = n->AddComponent<ApplyImageByOrientation>();
      theming->portraitImage = portrait;
      if (withLandscape) theming->landscapeImage = landscape;
    });
    return theming;
  }
  // The picture follows through the orientation detector, not directly from SetOrientation.
  // Running a second lets the detector notice the change and leaves its throttle expired for the
  // next turn.
  void TurnTo(ScreenOrientation o) {
    Engine::Screen::Of(world).SetOrientation(o);
    world.RunFor(1.0);
  }

  std::shared_ptr<Engine::Texture2D> portrait, landscape;
};

TEST_F(OrientedWorld, TurningToEitherLandscapeSideShowsTheLandscapePicture) {
  auto* theming = Pictured(true, true);
  auto* image = theming->GetNode().GetComponent<Engine::Image>();
  auto* raw = theming->GetNode().GetComponent<Engine::RawImage>();
  auto* fitter = theming->GetNode().GetComponent<Engine::AspectRatioFitter>();
  EXPECT_EQ(image->Sprite(), nullptr) << "becoming active applies nothing";
  EXPECT_EQ(raw->Texture(), nullptr);

  struct Step {
    ScreenOrientation to;
    bool landscapeShown;
  };
  // The steps alternate between landscape and portrait, so a missed turn leaves the previous
  // picture in place and fails the check.
  for (const Step s : {Step{ScreenOrientation::LandscapeLeft, true}, Step{ScreenOrientation::Portrait, false},
                       Step{ScreenOrientation::LandscapeRight, true}, Step{ScreenOrientation::PortraitUpsideDown, false}}) {
    TurnTo(s.to);
    const auto& expected = s.landscapeShown ? landscape : portrait;
    EXPECT_EQ(image->Sprite(), expected) << static_cast<int>(s.to);
    EXPECT_EQ(raw->Texture(), expected) << static_cast<int>(s.to);
    EXPECT_FLOAT_EQ(fitter->AspectRatio(), s.landscapeShown ? 16.0f / 9.0f : 9.0f / 16.0f)
        << "the raw image's fitter refits";
  }
}

TEST_F(OrientedWorld, WithoutLandscapePictureThePortraitOneIsShownInLandscape) {
  auto* theming = Pictured(false, true, false);
  TurnTo(ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(theming->rawImageComponent->Texture(), portrait);
}

TEST_F(OrientedWorld, AnInactiveComponentDoesNotFollowTheScreen) {
  auto* theming = Pictured(true, false);
  auto* image = theming->GetNode().GetComponent<Engine::Image>();
  // Disabled before the turn, so the component misses it. Enabling does not catch up; OnValidate
  // then applies the picture for the orientation the screen has by now, landscape.
  theming->SetEnabled(false);
  TurnTo(ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(image->Sprite(), nullptr);
  theming->SetEnabled(true);
  EXPECT_EQ(image->Sprite(), nullptr) << "enabling applies nothing";
  theming->OnValidate();  // the editor's callbacks apply
  EXPECT_EQ(image->Sprite(), landscape);
  TurnTo(ScreenOrientation::Portrait);
  EXPECT_EQ(image->Sprite(), portrait) << "listening again after being enabled";
}

TEST_F(OrientedWorld, ClonesThemeTheirOwnElementsAndKeepTheOriginalListening) {
  auto* colored = ColoredNode<Engine::Image>("PopupBackgroundColor");
  auto* originalImage = colored->GetNode().GetComponent<Engine::Image>();
  // White marks the original after its own theming has run. If the clone still pointed at the
  // original's graphic, activating it would turn this one green.
  originalImage->SetColor(kWhite);
  Node* colorClone = world.Instantiate(colored->GetNode());
  EXPECT_EQ(colorClone->GetComponent<Engine::Image>()->Color(), kGreen);
  EXPECT_EQ(originalImage->Color(), kWhite) << "the clone must not colour the original's graphic";

  auto* pictured = Pictured(true, false);
  // Cloned before the turn, so one orientation change has to reach both components, each setting
  // the image on its own node.
  Node* pictureClone = world.Instantiate(pictured->GetNode());
  TurnTo(ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(pictured->GetNode().GetComponent<Engine::Image>()->Sprite(), landscape) << "original still listens";
  EXPECT_EQ(pictureClone->GetComponent<Engine::Image>()->Sprite(), landscape);
}

}  // namespace
}  // namespace Mirvel::UI
