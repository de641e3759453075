/*
 * Builds a small UI by hand, renders it to pixels and to a text dump, and checks both against
 * positions worked out from its rectangles. The first three tests share the Screen fixture, each
 * with its own copy, while the comparison and scenario tests need no world. The last three drive
 * the whole program through Main with a scenario file, then judge the exit code, the text written
 * to the out stream and the picture files. Those runs work in a TempFolder, so the shipped
 * resources stay as they are. The reference pictures go through the same ComparePictures whose
 * tolerance is tested here on a picture of 100 pixels.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/Host.h"
#include "host/Scenario.h"
#include "host/ScreenFont.h"
#include "host/ScreenPicture.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/ScrollRect.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "engine/UiScene.h"
#include "platform/media/ImageDecoder.h"

namespace Mirvel::App {
namespace {

namespace fs = std::filesystem;
using Engine::Color32;
using Engine::Testing::UiScene;

constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kBlue{0, 0, 255, 255};

// Pixels are stored row by row, so (150, 300) in a picture 1000 wide is index 300 * 1000 + 150 =
// 300150. There is no bounds check: x must be below the width and y below the height, which is why
// the drawing test asserts the picture's size before it samples.
Color32 At(const Picture& p, int x, int y) {
  return p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + x];
}

// Four equal pixels make the 2 x 2 texture one flat colour, so stretching it over a 400 x 400
// rectangle gives the same colour at whatever point a test samples.
std::shared_ptr<Engine::Texture2D> Plain(Color32 c) {
  return std::make_shared<Engine::Texture2D>(2, 2, std::vector<Color32>(4, c));
}

// A screen of 1000 x 2000: a red picture, a blue panel over its right half,
// a caption, a faded-out panel and a scroll view whose content sticks out.
struct Screen {
  // The scene has to stay the first member: members are initialised in the order they are
  // declared, and each node below is made through it. The same holds for canvas, the parent of the
  // next five nodes, and for scroll, the parent of content.
  UiScene s;
  Engine::Node* canvas = s.MakeCanvas("Canvas");
  // Picture spans x 100 to 500 and Panel x 300 to 700 over the same rows. They overlap from 300 to
  // 500, and the strip from 100 to 300 stays uncovered for the sprite check.
  Engine::Node* picture = s.MakeRect(canvas, "Picture", {100, 100}, {400, 400});
  Engine::Node* panel = s.MakeRect(canvas, "Panel", {300, 100}, {400, 400});
  Engine::Node* caption = s.MakeRect(canvas, "Caption", {100, 1000}, {800, 100}, false);
  Engine::Node* faded = s.MakeRect(canvas, "Faded", {100, 1200}, {200, 200});
  Engine::Node* scroll = s.MakeRect(canvas, "Scroll", {500, 1500}, {200, 200});
  // Content starts at its parent's corner and is twice as wide, so it reaches from x 500 to 900
  // while the scroll view ends at 700. The part from 700 to 900 is what clipping has to remove.
  Engine::Node* content = s.MakeRect(scroll, "Content", {0, 0}, {400, 200});

  Screen() {
    picture->GetComponent<Engine::Image>()->SetSprite(Plain(kRed));
    panel->GetComponent<Engine::Image>()->SetColor({0, 0, 1, 1});
    // The button changes no pixel that the tests sample; it is there so that the dump has
    // something to mark as pressable.
    panel->AddComponent<Engine::Button>();
    auto* text = caption->AddComponent<Engine::Text>();
    text->SetText("Hello screen");
    text->SetFontSize(60);
    text->SetAlignment(Engine::TextAnchor::MiddleCenter);
    faded->AddComponent<Engine::CanvasGroup>()->SetAlpha(0);
    content->GetComponent<Engine::Image>()->SetColor({0, 1, 0, 1});
    // Fully transparent, so the scroll view's own image adds no colour and the pixels sampled
    // there come from the content or the background.
    scroll->GetComponent<Engine::Image>()->SetColor({0, 0, 0, 0});
    scroll->AddComponent<Engine::ScrollRect>();
    // One frame runs after the setup, so the tests look at a world that has been stepped with
    // these components in place.
    s.world.Step(UiScene::kFrame);
  }
};

// Samples single points whose colour follows from the fixture's rectangles. The point (50, 50)
// lies outside each of them and serves as the background colour, so the test doesn't depend on
// what that colour is.
TEST(ScreenPicture, DrawsTheUiInItsOrderTintedFadedAndClipped) {
  Screen screen;
  const Picture p = RenderScreen(screen.s.world);
  ASSERT_EQ(p.width, 1000);
  ASSERT_EQ(p.height, 2000);
  EXPECT_EQ(At(p, 150, 300), kRed) << "the sprite where nothing covers it";
  EXPECT_EQ(At(p, 400, 300), kBlue) << "the later sibling draws over the picture";
  EXPECT_EQ(At(p, 150, 1300), At(p, 50, 50)) << "a canvas group at alpha 0 shows nothing";
  // x 600 is inside both the content and the scroll view. The next check takes x 800, still inside
  // the content (500 to 900) but past the scroll view's right edge at 700.
  EXPECT_EQ(At(p, 600, 1600), (Color32{0, 255, 0, 255})) << "scroll content inside the viewport";
  EXPECT_EQ(At(p, 800, 1600), At(p, 50, 50)) << "scroll content outside the viewport is clipped";
  // Without a loaded font the caption could leave no ink, so this stops with the font's own error
  // instead of a puzzling pixel count.
  ASSERT_TRUE(ScreenFont::Shared().Loaded()) << ScreenFont::Shared().Error();
  int ink = 0;
  // Counts the pixels in the caption's rectangle that differ from the background. It has 800 * 100
  // = 80000 pixels, so the bound of 500 only asks for some real text and doesn't tie the test to
  // exact glyph shapes.
  for (int y = 1000; y < 1100; ++y)
    for (int x = 100; x < 900; ++x) ink += At(p, x, y) != At(p, 50, 50);
  EXPECT_GT(ink, 500) << "the caption is drawn in the font";
  int outside = 0;
  // Row 1150 lies halfway between the caption's end at 1100 and the faded panel's start at 1200,
  // so any ink here would have spilled out of the caption.
  for (int x = 100; x < 900; ++x) outside += At(p, x, 1150) != At(p, 50, 50);
  EXPECT_EQ(outside, 0) << "and stays in its line";
}

TEST(ScreenPicture, DumpListsNamesTextsRectanglesAndWhatIsPressable) {
  Screen screen;
  const std::vector<std::string> lines = DumpScreen(screen.s.world);
  std::string all;
  // Joining the lines with a newline after each lets the searches below include the line end.
  // "Picture [...]\n" then also proves that nothing such as "pressable" follows it.
  for (const auto& l : lines) all += l + "\n";
  EXPECT_NE(all.find("Canvas\n"), std::string::npos) << all;
  // The indent shows the depth in the tree: two spaces for a child of the canvas, four for the
  // content inside the scroll view.
  EXPECT_NE(all.find("  Picture [100, 100, 400 x 400]\n"), std::string::npos) << all;
  EXPECT_NE(all.find("  Panel [300, 100, 400 x 400] pressable\n"), std::string::npos) << all;
  EXPECT_NE(all.find("  Caption \"Hello screen\" [100, 1000, 800 x 100]\n"), std::string::npos) << all;
  EXPECT_NE(all.find("    Content [500, 1500, 200 x 200]\n"), std::string::npos) << "clipped to the viewport\n" << all;
  EXPECT_EQ(all.find("Faded"), std::string::npos) << "nothing shown, not listed\n" << all;
}

// NotVisible returns nothing when the element can be seen, and otherwise the reason as text. The
// cases cover lookup by node name, by a whole text and by part of a text, then three different
// reasons for a refusal.
TEST(ScreenPicture, VisibleOnlyWhenOnScreenDrawnAndNotCovered) {
  Screen screen;
  Engine::World& w = screen.s.world;
  // The picture's middle (300, 300) lies under the panel, which takes touches.
  const struct {
    const char* name;
    bool visible;
    const char* found;
  } cases[] = {
      {"Panel", true, ""},
      {"Hello screen", true, ""},
      {"screen", true, ""},
      {"Picture", false, "Picture under the UI's \"Panel\""},
      {"Faded", false, "Faded see-through"},
      {"Nowhere", false, "no UI element, text or scene object \"Nowhere\""},
  };
  for (const auto& c : cases) {
    // The reason is compared only when there is one, so for a visible case the empty string in the
    // table is never looked at.
    const std::optional<std::string> hidden = NotVisible(w, c.name);
    EXPECT_EQ(!hidden, c.visible) << c.name << ": " << hidden.value_or("");
    if (hidden) EXPECT_EQ(*hidden, c.found) << c.name;
  }
  // Moved off the picture, the panel no longer covers its middle.
  screen.panel->GetComponent<Engine::RectTransform>()->SetAnchoredPosition({600, 100});
  // At x 600 to 1000 the panel is clear of the picture's middle at x 300. The step comes before
  // the question so that it is asked of a world that has run a frame since the move.
  w.Step(UiScene::kFrame);
  EXPECT_FALSE(NotVisible(w, "Picture"));
  // A panel that takes no touches covers nothing for the touch check.
  screen.panel->GetComponent<Engine::RectTransform>()->SetAnchoredPosition({300, 100});
  // The panel is back over the picture and still drawn in blue, so the changed answer comes from
  // the raycast target alone.
  screen.panel->GetComponent<Engine::Image>()->SetRaycastTarget(false);
  w.Step(UiScene::kFrame);
  EXPECT_FALSE(NotVisible(w, "Picture"));
}

// Two limits are at work: how far one pixel may be off before it counts as differing, and what
// share of the pixels may differ before the pictures no longer match.
TEST(ScreenPicture, ComparisonToleratesSmallDifferencesOnly) {
  Picture a{10, 10, std::vector<Color32>(100, Color32{100, 100, 100, 255})};
  Picture b = a;
  EXPECT_TRUE(ComparePictures(a, b).Matches());
  // Exactly at the tolerance, which still counts as equal, so the limit is inclusive.
  b.pixels[0] = {100 + PictureDifference::kPixelTolerance, 100, 100, 255};
  EXPECT_TRUE(ComparePictures(a, b).Matches()) << "within the per-pixel tolerance";
  b.pixels[0] = {255, 100, 100, 255};
  // Red is now 255 against 100, a difference of 155, and this one pixel is counted.
  EXPECT_EQ(ComparePictures(a, b).differing, 1);
  EXPECT_FALSE(ComparePictures(a, b).Matches()) << "1 of 100 is more than the share allowed";
  // One row shorter, with 90 pixels to fit 10 x 9. Pictures of different sizes don't match.
  Picture c{10, 9, std::vector<Color32>(90)};
  EXPECT_FALSE(ComparePictures(a, c).Matches());
}

// A picture's name must be a bare file name ending in .png with something before the ending;
// folders, absolute paths and other endings are refused when the scenario is parsed. An empty text
// to look for is refused as well.
TEST(ScreenPicture, ScenarioNamesItsPicturesPlainly) {
  const struct {
    const char* step;
    bool ok;
  } cases[] = {
      {R"({"screenshot": "station-001.png"})", true},
      {R"({"screenshot": "../out.png"})", false},
      {R"({"screenshot": "/tmp/out.png"})", false},
      {R"({"screenshot": "sub/out.png"})", false},
      {R"({"screenshot": ".png"})", false},
      {R"({"screenshot": "out.jpg"})", false},
      {R"({"screenshot": ""})", false},
      {R"({"dumpScreen": true})", true},
      {R"({"expect": {"visible": "Go"}})", true},
      {R"({"expect": {"visible": ""}})", false},
  };
  for (const auto& c : cases) {
    Scenario scenario;
    std::string error;
    // Wraps the single step in the smallest scenario around it, so a refusal can only come from
    // that step.
    const auto result = ParseScenario(std::string(R"({"steps": [)") + c.step + "]}", scenario, error);
    EXPECT_EQ(result == ScenarioLoadResult::Success, c.ok) << c.step << ": " << error;
  }
}

// A folder that lives as long as the object. The destructor also runs when a failed ASSERT returns
// early from the test, so nothing is left behind then either.
struct TempFolder {
  fs::path path;
  explicit TempFolder(const std::string& name)
      : path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    // The process id keeps test processes running side by side apart. Ids are reused, though, so a
    // folder left by a killed run is emptied before use.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempFolder() { fs::remove_all(path); }
};

// A file that can't be decoded gives a Picture without a size. Callers tell this by checking that
// the width is above 0 before they compare.
Picture Read(const fs::path& file) {
  const Platform::Media::DecodedImage image = Platform::Media::DecodeImageFile(file);
  Picture p;
  if (!image.texture) return p;
  p.width = image.texture->Width();
  p.height = image.texture->Height();
  p.pixels = image.texture->GpuPixels();
  return p;
}

// The shipped first tour's screenshots against the reference pictures kept
// with the tests. After a change that is meant to change what the screen
// shows, write new references with
//   ./build/dev/src/host/mirvel run --scenario resources/scenarios/FirstTour.json \
//       --screenshots tests/fixtures/screens/FirstTour --quiet
// and look at them before committing.
TEST(ScreenPicture, FirstTourLooksLikeItsReferencePictures) {
  TempFolder shots("mirvel-first-tour-screens");
  std::ostringstream out, err;
  const fs::path scenario = fs::path(MIRVEL_RESOURCES_DIR) / "scenarios" / "FirstTour.json";
  const int code = Main({"run", "--scenario", scenario.string(), "--screenshots", shots.path.string(), "--quiet"}, out, err);
  ASSERT_EQ(code, 0) << err.str() << out.str();
  const fs::path references = fs::path(MIRVEL_FIXTURES_DIR) / "screens" / "FirstTour";
  int compared = 0;
  // The references set what is compared: each one needs a screenshot of the same file name from
  // the run.
  for (const auto& entry : fs::directory_iterator(references)) {
    const Picture want = Read(entry.path());
    const Picture got = Read(shots.path / entry.path().filename());
    ASSERT_GT(want.width, 0) << entry.path();
    ASSERT_GT(got.width, 0) << "the walk took no " << entry.path().filename();
    const PictureDifference d = ComparePictures(got, want);
    EXPECT_TRUE(d.Matches()) << entry.path().filename() << ": " << d.Text();
    ++compared;
  }
  // Guards the loop itself: with a reference gone from the folder, the loop would pass with less
  // compared.
  EXPECT_EQ(compared, 3);
}

TEST(ScreenPicture, AFailedStepLeavesAPictureAndTheScreenDump) {
  TempFolder folder("mirvel-failed-step-screen");
  const fs::path scenario = folder.path / "fails.json";
  {
    std::ofstream f(scenario);
    // The wait succeeds and the expectation can't, so the run has one passed and one failed step
    // to take pictures of. The enclosing block closes the file before Main reads it.
    f << R"({"steps": [{"wait": 1}, {"expect": {"visible": "No such thing"}}]})";
  }
  std::ostringstream out, err;
  // The shots folder doesn't exist yet; the run has to create it.
  const int code = Main({"run", "--scenario", scenario.string(), "--screenshots", (folder.path / "shots").string(),
                         "--screenshots-every-step", "--quiet"},
                        out, err);
  EXPECT_EQ(code, 3) << err.str();
  EXPECT_TRUE(fs::exists(folder.path / "shots" / "step-1.png"));
  EXPECT_TRUE(fs::exists(folder.path / "shots" / "step-2-failed.png"));
  const std::string text = out.str();
  const auto failed = text.find("step 2 failed: expected \"No such thing\" visible on screen, found no UI element");
  ASSERT_NE(failed, std::string::npos) << text;
  // The search starts at the failure message, so a dump printed before it wouldn't count.
  EXPECT_NE(text.find("ui: MasterCanvas", failed), std::string::npos) << "the screen at the failure\n" << text;
}

// The first tour with its picture misspelled: the image scene object is
// dropped, and the visible expectation says so.
TEST(ScreenPicture, AnImageObjectDroppedForAMissingFileIsNotVisible) {
  // Works on a copy of the whole tour, because the database in it is about to be changed.
  TempFolder tour("mirvel-missing-picture");
  const fs::path shipped = fs::path(MIRVEL_RESOURCES_DIR) / "tours" / "FirstTour";
  fs::copy(shipped, tour.path, fs::copy_options::recursive);
  {
    std::ifstream in(tour.path / "FirstTourDatabase.json");
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration.
    std::string db((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = db.find("images/square.png");
    ASSERT_NE(at, std::string::npos);
    db.replace(at, std::string("images/square.png").size(), "images/sqare.png");
    // The text is already complete in memory, so the file can be cut to nothing and rewritten. The
    // unnamed stream closes at the end of the statement, before the run opens the file.
    std::ofstream(tour.path / "FirstTourDatabase.json", std::ios::trunc) << db;
  }
  {
    std::ofstream f(tour.path / "walk.json");
    f << R"({"project": "FirstTour.json", "newDevice": true,
      "startUp": [{"setPermission": "camera", "to": "granted"}],
      "steps": [
        {"expect": {"transcript": "map: 2 station markers placed"}, "within": 10},
        {"tapStation": "001"}, {"wait": 1.5}, {"press": "Go"},
        {"expect": {"transcript": "screen: CameraOnboarding shown"}, "within": 3},
        {"press": "Continue"},
        {"expect": {"popup": "Something went wrong"}, "within": 5},
        {"expect": {"visible": "Something went wrong"}},
        {"answerPopup": "Okay"}, {"wait": 1},
        {"expect": {"visible": "first-square"}}]})";
  }
  std::ostringstream out, err;
  const int code = Main({"run", "--scenario", (tour.path / "walk.json").string(), "--quiet"}, out, err);
  // The popup expectations in steps 7 and 8 must pass first. The final expectation is the eleventh
  // entry of steps, counted from 1 and without the startUp entry, which is why the message names
  // step 11.
  EXPECT_EQ(code, 3) << out.str();
  EXPECT_NE(out.str().find("check: \"Something went wrong\" visible on screen"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("step 11 failed: expected \"first-square\" visible on screen, found no UI element, text or "
                           "scene object \"first-square\""),
            std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace Mirvel::App
