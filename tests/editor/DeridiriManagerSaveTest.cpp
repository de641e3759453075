/*
 * Checks what a save from the editor screen sets off: the database file, the upload question, the
 * message to the guests and the spreadsheet export. Tests either go through Open and Close or set
 * the screen's changed flags by hand and call SaveChanges directly. The save runs on after the
 * call returns, so the device is settled before file, popup and channel are examined. Answering
 * "Button.Yes" starts the upload, and its export needs another Settle before the sheet's counters
 * and text mean anything.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "EditorTestRig.h"

namespace Mirvel::Editor::Testing {
namespace {

using Strings = std::vector<std::string>;

TEST(DeridiriManagerSave, ClosingWithoutEditsSavesNothingAsksNothingAndSendsNothing) {
  EditorDevice d;
  d.Open();
  ASSERT_TRUE(d.screen->isOpen);
  d.Close();
  EXPECT_FALSE(d.screen->isOpen);
  EXPECT_TRUE(d.popup->asked.empty());
  EXPECT_TRUE(d.channel->sent.empty());
  // The file does not exist until a save writes it, which is why the other tests can take its mere
  // existence as proof of a save.
  EXPECT_FALSE(std::filesystem::exists(d.db->persistentFilePath()));
}

TEST(DeridiriManagerSave, ClosingAfterEditsSavesAsksAndSendsTheSavedTextBeforeTheAnswer) {
  EditorDevice d;
  d.Open();
  // Set after Open, because the first opening clears dataChanged and would lose an edit marked
  // earlier.
  d.screen->dataChanged = true;
  d.screen->dataDeleted = true;
  d.Close();

  ASSERT_EQ(d.popup->asked.size(), 1u);
  EXPECT_EQ(d.popup->asked[0].title, "Popup.UploadDatabase.Title");
  EXPECT_EQ(d.popup->asked[0].message, "Popup.UploadDatabase.Message");
  EXPECT_EQ(d.popup->asked[0].icon, General::Icon::Warning);
  EXPECT_EQ(d.popup->Labels(), (Strings{"Button.Yes", "Button.No"}));
  // Cleared when the question shows, before any answer.
  EXPECT_FALSE(d.screen->dataChanged);
  EXPECT_FALSE(d.screen->dataDeleted);

  ASSERT_EQ(d.channel->sent.size(), 1u);
  const SentDatabase& sent = d.channel->sent[0];
  EXPECT_EQ(sent.command, Data::TourCommandType::setDatabase);
  // Equality with the file means both carry the same new timestamp: it is renewed before the text
  // is written, not just in the copy that is sent.
  EXPECT_EQ(sent.json, d.SavedFile());
  EXPECT_NE(sent.json.find("\"stationID\""), std::string::npos);
  EXPECT_EQ(sent.delay, 0.0f);
  EXPECT_TRUE(sent.dontRunOnSelf);
  EXPECT_EQ(sent.toPeer, "");
  EXPECT_TRUE(sent.reliable);
  // The copy for the guests bears a new timestamp: a guest holding the tour
  // already compares it with its own and would ignore an equal one.
  EXPECT_EQ(sent.json.find("2024-03-05T14-07-09Z"), std::string::npos);
  EXPECT_NE(sent.json.find("\"timestamp\""), std::string::npos);

  // Refusing only stops the upload. The file is already written and the database already sent, and
  // neither is taken back.
  d.popup->Answer("Button.No");
  d.Settle();
  EXPECT_FALSE(d.Logged("upload"));
  EXPECT_EQ(d.sheet->writes, 0);
}

// Who saves decides whether the guests get the database.
TEST(DeridiriManagerSave, OnlyTheClosingSaveWithGuideSyncOnSendsTheDatabase) {
  struct Case {
    const char* caller;
    bool sendDatabase;
    bool guideSync;
    bool sends;
  };
  // Sending needs both the caller's request and the guide sync setting. The last row asks for it
  // with sync off and gets 0 messages, while the middle rows have sync on but do not ask.
  for (const Case& c : {Case{"closing the screen", true, true, true}, Case{"edit toolbar done", false, true, false},
                        Case{"closing AR", false, true, false}, Case{"closing, guide sync off", true, false, false}}) {
    SCOPED_TRACE(c.caller);
    EditorDevice d;
    d.settings->useMultipeerGuideSync = c.guideSync;
    d.screen->dataChanged = true;
    d.screen->SaveChanges(c.sendDatabase, false, false);
    d.SettleSaves();
    // The question and the file are the same in every row, so the send is the only thing these two
    // switches change.
    EXPECT_EQ(d.popup->asked.size(), 1u);
    EXPECT_EQ(d.channel->sent.size(), c.sends ? 1u : 0u);
    EXPECT_TRUE(std::filesystem::exists(d.db->persistentFilePath()));
  }
}

TEST(DeridiriManagerSave, WhileEditingTheFileIsSavedButNothingIsAskedSentOrCleared) {
  EditorDevice d;
  // The shown toolbar is what makes this a save during editing; the SaveChanges arguments are the
  // same as for the closing save.
  d.toolbar->shown = true;
  d.screen->dataChanged = true;
  d.screen->dataDeleted = true;
  d.screen->termDataChanged = true;
  d.screen->SaveChanges(true, false, false);
  d.SettleSaves();
  EXPECT_TRUE(std::filesystem::exists(d.db->persistentFilePath()));
  EXPECT_TRUE(d.popup->asked.empty());
  EXPECT_TRUE(d.channel->sent.empty());
  EXPECT_FALSE(d.Logged("panel populate"));
  // The flags must outlive this save, since the question they call for has not been asked yet.
  EXPECT_TRUE(d.screen->dataChanged);
  EXPECT_TRUE(d.screen->dataDeleted);
  EXPECT_TRUE(d.screen->termDataChanged);
}

// A refused save writes nothing and keeps every flag, so the next save asks.
TEST(DeridiriManagerSave, RightsAndLoginDecideWhetherTheDatabaseIsWritten) {
  struct Case {
    const char* name;
    bool creator;
    bool requireLogin;
    bool loggedIn;
    bool allowNotLoggedIn;
    bool saves;
  };
  // The second row fails on the persona alone, as no login is required there. The last row has the
  // guest persona and nobody signed in, yet it saves: allowNotLoggedIn lifts both the rights check
  // and the login check.
  for (const Case& c : {Case{"creator", true, false, false, false, true},
                        Case{"guest persona", false, false, false, false, false},
                        Case{"login required, nobody", true, true, false, false, false},
                        Case{"login required, signed in", true, true, true, false, true},
                        Case{"allowed without login", false, true, false, true, true}}) {
    SCOPED_TRACE(c.name);
    EditorDevice d;
    if (!c.creator) Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guest>());
    d.settings->requireLogin = c.requireLogin;
    if (c.loggedIn) d.login->email = "author@example.org";
    d.arScenes->root = d.world.CreateNode("001");
    d.screen->dataChanged = true;
    d.screen->SaveChanges(true, c.allowNotLoggedIn, false);
    d.SettleSaves();
    EXPECT_EQ(std::filesystem::exists(d.db->persistentFilePath()), c.saves);
    EXPECT_EQ(d.popup->asked.size(), c.saves ? 1u : 0u);
    // Cleared by a save that ran, kept by one that was refused.
    EXPECT_EQ(d.screen->dataChanged, !c.saves);
    // The scene's editing markers go whether or not the save may run.
    EXPECT_TRUE(d.Logged("hide origin box"));
    EXPECT_TRUE(d.Logged("hide navigation target"));
  }
}

TEST(DeridiriManagerSave, EditedTextsAloneAskAndAnAcceptedUploadExportsThemMerged) {
  EditorDevice d;
  // dataChanged stays false, so the text flag alone has to bring up the question.
  d.screen->termDataChanged = true;
  d.screen->SaveChanges(false, false, false);
  d.SettleSaves();
  ASSERT_EQ(d.popup->asked.size(), 1u);
  EXPECT_TRUE(d.Logged("panel populate"));

  d.popup->Answer("Button.Yes");
  EXPECT_TRUE(d.Logged("upload"));
  // The flag drops as soon as the answer is given, before the export has run; a failed export sets
  // it again.
  EXPECT_FALSE(d.screen->termDataChanged);
  d.Settle();
  // With dataDeleted unset the export merges, so terms found only in the spreadsheet survive.
  EXPECT_EQ(d.sheet->writes, 1);
  EXPECT_NE(d.sheet->text.find("Other.Term"), std::string::npos) << "merge keeps the spreadsheet's other terms";
}

TEST(DeridiriManagerSave, ANewStationBringsItsSceneAndTermsAndTheUploadExportsThem) {
  EditorDevice d;
  d.Open();
  // Emptied so that the "markers" entry checked below can only come from adding the station, not
  // from opening the screen.
  d.log.clear();
  d.screen->AddNewListItem();
  EXPECT_TRUE(d.screen->dataChanged);
  EXPECT_TRUE(d.screen->termDataChanged) << "the database sets it when it makes the new terms";
  ASSERT_EQ(d.db->stations().size(), 3u);
  const auto& station = d.db->stations().back();
  EXPECT_EQ(station->calibrationMode, Data::CalibrationMode::ImageMarker);
  ASSERT_EQ(station->scenes.size(), 1u);
  // Three scenes exist beforehand, so the new station's own scene becomes number four.
  EXPECT_EQ(station->scenes[0]->sceneID, "004");
  EXPECT_DOUBLE_EQ(station->latitude, 48.5);
  EXPECT_TRUE(d.Logged("markers"));
  // The jump waits for the list to be rebuilt, so it can be read only after settling. The two old
  // cells were 0 and 1, which puts the new one at 2.
  d.Settle();
  EXPECT_EQ(d.stations->jumps.back(), 2) << "the former number of cells: the new entry's place";

  d.Close();
  ASSERT_EQ(d.popup->asked.size(), 1u);
  d.popup->Answer("Button.Yes");
  d.Settle();
  EXPECT_NE(d.sheet->text.find("station003.title"), std::string::npos);
  EXPECT_NE(d.sheet->text.find("scene004.description"), std::string::npos);
}

TEST(DeridiriManagerSave, ADeletionWithEditedTextsExportsInReplaceModeAndASecondCloseSavesNothing) {
  EditorDevice d;
  d.Open();
  d.screen->dataChanged = true;
  // Deletion together with edited texts selects replace mode. A merge would leave the deleted
  // entries' terms in the sheet.
  d.screen->dataDeleted = true;
  d.screen->termDataChanged = true;
  d.Close();
  d.popup->Answer("Button.Yes");
  d.Settle();
  EXPECT_EQ(d.sheet->writes, 1);
  EXPECT_EQ(d.sheet->text.find("Other.Term"), std::string::npos) << "replace writes our table as the whole sheet";

  d.Open();
  d.Close();
  // Both counts are totals since the device was built, so a 1 here still stands for the first
  // close, and the second added nothing.
  EXPECT_EQ(d.popup->asked.size(), 1u);
  EXPECT_EQ(d.channel->sent.size(), 1u);
}

TEST(DeridiriManagerSave, ADeletionWithoutTextEditsExportsNothing) {
  EditorDevice d;
  d.Open();
  d.screen->dataChanged = true;
  d.screen->dataDeleted = true;
  d.Close();
  d.popup->Answer("Button.Yes");
  d.Settle();
  EXPECT_TRUE(d.Logged("upload"));
  EXPECT_EQ(d.sheet->writes, 0);
  // Not even a read happens: without edited texts the accepted upload leaves the spreadsheet
  // alone, although a deletion is pending.
  EXPECT_EQ(d.sheet->reads, 0);
}

TEST(DeridiriManagerSave, AFailedExportKeepsTheTextFlagForTheNextUpload) {
  EditorDevice d;
  d.sheet->failWrites = true;
  d.screen->termDataChanged = true;
  d.screen->SaveChanges(false, false, false);
  d.SettleSaves();
  d.popup->Answer("Button.Yes");
  // Checked before Settle on purpose, because the flag is down only while the export is under way.
  // Once the write fails it is raised again, so the next save asks about the same texts.
  EXPECT_FALSE(d.screen->termDataChanged);
  d.Settle();
  EXPECT_TRUE(d.screen->termDataChanged);
}

}  // namespace
}  // namespace Mirvel::Editor::Testing
