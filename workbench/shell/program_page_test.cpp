// The program page on its own, in a window of its own (the tests of the main
// window open programs through its menu, a drop and a run).
#include "workbench/programview/program_page.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "workbench/controls/gui_test_support.h"
#include "workbench/programview/test_programs.h"

namespace workbench::programview {
namespace {

using namespace testing_support;

const fs::path kDemo = fs::path(QBX_SOURCE_DIR) / "QBX_Demo_Files" / "Interconnect.qbx";

struct ProgramPageTest : ::testing::Test {
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "program page", wxDefaultPosition, wxSize(800, 500));
    page = new ProgramPage(frame);
    frame->Show();
  }
  void TearDown() override {
    frame->Destroy();
    wxTheApp->ProcessIdle();
  }
  std::string Cell(long row, ProgramRows::Column column) const {
    return page->GetList()->GetItemText(row, column).utf8_string();
  }

  TempFolder folder;
  wxFrame* frame = nullptr;
  ProgramPage* page = nullptr;
};

TEST_F(ProgramPageTest, MillionRecordProgramOpensAndScrollsToItsEnd) {
  const std::string path = (folder.path / "large.qbx").string();
  constexpr std::uint32_t kRows = 500000;  // two records a row, and a macro record
  ASSERT_TRUE(testing::WriteStateMoves(path, kRows));
  EXPECT_NO_DIALOG(EXPECT_TRUE(page->OpenProgram(path, 5e6)));
  EXPECT_FALSE(page->IsEmpty());
  ProgramList* list = page->GetList();
  ASSERT_EQ(static_cast<long>(kRows), list->GetItemCount());
  EXPECT_EQ("STATE 11111", Cell(0, ProgramRows::kOperation));
  ASSERT_TRUE(WaitUntil([&] { return !page->IsReading(); }));
  EXPECT_FALSE(page->GetProgress().error);
  // A window manager may still be settling the window's size when the list
  // scrolls, and a list made smaller afterwards hides its last rows again:
  // scrolled after the last resize, the list shows its end.
  EXPECT_TRUE(WaitUntil([&] {
    list->EnsureVisible(kRows - 1);
    wxYield();
    return list->GetTopItem() + list->GetCountPerPage() >= static_cast<long>(kRows) - 1;
  })) << list->GetTopItem() << " + " << list->GetCountPerPage();
  EXPECT_EQ("1000000", Cell(kRows - 1, ProgramRows::kRecord));
  EXPECT_EQ("STATE 11111", Cell(kRows - 1, ProgramRows::kOperation));
  EXPECT_EQ("TLR", Cell(kRows - 1, ProgramRows::kEndState));
  // The summary follows the walk's last report, which reaches the window as
  // an event of its own: under a slow build it may still be on its way.
  std::string summary;
  EXPECT_TRUE(WaitUntil([&] {
    summary = page->GetSummary()->GetLabel().utf8_string();
    return summary.find("reading the program") == std::string::npos;
  })) << summary;
  EXPECT_NE(std::string::npos, summary.find("500,000 state moves")) << summary;
  EXPECT_NE(std::string::npos, summary.find("2,500,000 clocks: 0.50 s at 5 MHz")) << summary;
}

TEST_F(ProgramPageTest, MalformedProgramIsToldAndThePageKeepsWhatItShowed) {
  EXPECT_NO_DIALOG(EXPECT_TRUE(page->OpenProgram(kDemo.string(), std::nullopt)));
  ASSERT_TRUE(WaitUntil([&] { return !page->IsReading(); }));
  const wxString summary = page->GetSummary()->GetLabel();
  // The demo program with its last record cut short.
  std::ifstream in(kDemo, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const std::string cut = (folder.path / "cut.qbx").string();
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 8);
  const std::string last = std::to_string(bytes.size() - 24);
  wxTEST_DIALOG(EXPECT_FALSE(page->OpenProgram(cut, std::nullopt)),
                ExpectMessageBox("The program " + cut + " cannot be shown:\nrecord 95 at byte " +
                                     last + ": length 24 runs past the end of the file (16 bytes left)",
                                 ProgramPage::kProblemCaption, wxOK | wxICON_EXCLAMATION, wxID_OK));
  EXPECT_EQ(kDemo.string(), page->GetPath());
  EXPECT_EQ(42, page->GetList()->GetItemCount());
  EXPECT_EQ(summary, page->GetSummary()->GetLabel());
  // Nor does a file that is no program at all change anything.
  const std::string text = (folder.path / "notes.qbx").string();
  std::ofstream(text) << "notes\n";
  wxTEST_DIALOG(EXPECT_FALSE(page->OpenProgram(text, std::nullopt)),
                ExpectMessageBox("The program " + text +
                                     " cannot be shown:\nheader at byte 0: the file has 6 bytes; "
                                     "a QBX header needs 96",
                                 ProgramPage::kProblemCaption, wxOK | wxICON_EXCLAMATION, wxID_OK));
  EXPECT_EQ(kDemo.string(), page->GetPath());
}

// A fault the background reading finds later is told the same way, and the
// page goes back to what it showed before the program was opened.
TEST_F(ProgramPageTest, FaultFoundLaterBringsBackWhatThePageShowed) {
  ASSERT_TRUE(page->OpenProgram(kDemo.string(), std::nullopt));
  ASSERT_TRUE(WaitUntil([&] { return !page->IsReading(); }));
  const std::string path = (folder.path / "cut.qbx").string();
  ASSERT_TRUE(testing::WriteStateMoves(path, 20000));
  fs::resize_file(path, fs::file_size(path) - 4);
  // The window's thread reads the first stretch only, which is sound.
  page->SetOpeningTime(std::chrono::milliseconds(0));
  EXPECT_NO_DIALOG(EXPECT_TRUE(page->OpenProgram(path, std::nullopt)));
  EXPECT_EQ(path, page->GetPath());
  const std::string last = std::to_string(fs::file_size(path) - 20);
  wxTEST_DIALOG(ASSERT_TRUE(WaitUntil([&] { return page->GetPath() != path; })),
                ExpectMessageBox("The program " + path + " cannot be shown:\nrecord 40000 at byte " +
                                     last + ": length 24 runs past the end of the file (20 bytes left)",
                                 ProgramPage::kProblemCaption, wxOK | wxICON_EXCLAMATION, wxID_OK));
  EXPECT_EQ(kDemo.string(), page->GetPath());
  EXPECT_EQ(42, page->GetList()->GetItemCount());
  EXPECT_FALSE(page->IsReading());
}

TEST_F(ProgramPageTest, SelectedRowsShowTheirClocks) {
  ASSERT_TRUE(page->OpenProgram(kDemo.string(), std::nullopt));
  ASSERT_TRUE(WaitUntil([&] { return !page->IsReading(); }));
  EXPECT_TRUE(page->GetWaveform()->GetTrace().pieces.empty());
  for (long row : {8, 9}) page->GetList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  page->ShowSelectedClocks();
  const WaveformTrace& trace = page->GetWaveform()->GetTrace();
  EXPECT_EQ(8u, trace.firstRow);
  EXPECT_EQ(9u, trace.lastRow);
  ASSERT_FALSE(trace.pieces.empty());
  EXPECT_EQ("SIR", trace.pieces.front().label);
  // Ctrl and the wheel zoom in; the drawing grows with the clocks.
  WaveformStrip* strip = page->GetWaveform();
  const int width = strip->GetDrawingWidth();
  strip->Zoom(2, 0);
  EXPECT_DOUBLE_EQ(2 * WaveformStrip::kClockWidth, strip->GetClockWidth());
  EXPECT_GT(strip->GetDrawingWidth(), width);
}

}  // namespace
}  // namespace workbench::programview
