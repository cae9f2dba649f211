/*
 * Tests OptionsPanel through its child controls. The fixture builds the panel inside a parent
 * panel and fakes user input by setting a control and sending the event wx would send. It also
 * records the id of every checkbox and radio event that reaches the parent. The tests check the
 * starting options and labels, and that each user change updates GetOptions and reaches the parent
 * once under the panel's id. They also check that ShowOptions sets every control without sending
 * any event.
 */
#include "workbench/controls/options_panel.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

namespace workbench::controls {
namespace {

using namespace workbench::scripting;

struct OptionsPanelTest : testing::Test {
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "options");
    outer = new wxPanel(frame);
    panel = new OptionsPanel(0, 1, outer, 0, 3, 1);
    // What the main window sees: every change arrives under the panel's id.
    outer->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { seen.push_back(e.GetId()); });
    outer->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& e) { seen.push_back(e.GetId()); });
  }
  // Deleting the frame destroys the parent panel and the options panel with it, because a wx
  // window deletes its children.
  void TearDown() override { delete frame; }

  // Toggles the item, then sends the checkbox event with the new state, as a user click would;
  // SetValue alone sends no event.
  void Click(MultipleSelectionBox* box, int item_index) {
    wxCheckBox* item = box->GetItem(item_index);
    item->SetValue(!item->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, item->GetId());
    event.SetEventObject(item);
    event.SetInt(item->GetValue() ? 1 : 0);
    item->ProcessWindowEvent(event);
  }

  // Sets the selection, then sends the radio box event that a user choice would; SetSelection
  // alone sends none.
  void Select(wxRadioBox* box, int selection) {
    box->SetSelection(selection);
    wxCommandEvent event(wxEVT_RADIOBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(selection);
    box->ProcessWindowEvent(event);
  }

  wxFrame* frame = nullptr;
  wxPanel* outer = nullptr;
  OptionsPanel* panel = nullptr;
  std::vector<int> seen;
};

TEST_F(OptionsPanelTest, StartsUncheckedWithTheFirstItemsSelected) {
  const ConversionOptions expected{0, 0, 0, {0, UNK}, {1, UNK}};
  EXPECT_EQ(expected, panel->GetOptions());
  EXPECT_EQ(7u, panel->GetInitialBox()->GetCount());
  EXPECT_EQ("SDR - Shift DR", panel->GetFinalBox()->GetString(6));
  EXPECT_EQ("Use Big Endian", panel->GetByteOrderBox()->GetString(2));
  EXPECT_EQ("Force Load-On-The-Fly", panel->GetLoadBox()->GetItem(0)->GetLabel());
  EXPECT_EQ("Verify the program against the SVF", panel->GetVerifyBox()->GetLabel());
}

TEST_F(OptionsPanelTest, TheVerifyBoxIsAnOptionLikeTheOthers) {
  wxCheckBox* box = panel->GetVerifyBox();
  box->SetValue(true);
  wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
  event.SetEventObject(box);
  event.SetInt(1);
  box->ProcessWindowEvent(event);
  EXPECT_EQ(1, panel->GetOptions().verify);
  EXPECT_EQ(std::vector<int>{panel->GetId()}, seen);
  panel->ShowOptions(ConversionOptions{});
  EXPECT_FALSE(box->GetValue());
}

TEST_F(OptionsPanelTest, SuppressClicksReachTheParentUnderThePanelsId) {
  Click(panel->GetSuppressBox(), 1);
  // Each suppress item is one bit: item 1 gives 2, and adding item 0 gives 2 | 1 = 3.
  EXPECT_EQ(2, panel->GetOptions().suppressFlags);
  Click(panel->GetSuppressBox(), 0);
  EXPECT_EQ(3, panel->GetOptions().suppressFlags);
  EXPECT_EQ((std::vector<int>{panel->GetId(), panel->GetId()}), seen);
}

TEST_F(OptionsPanelTest, RadioAndLoadChoicesBecomeOptionValues) {
  Select(panel->GetFinalBox(), 6);
  Select(panel->GetInitialBox(), 1);
  Select(panel->GetByteOrderBox(), 1);
  Click(panel->GetLoadBox(), 0);
  const ConversionOptions expected{1, 0, 1, {0, TLR}, {1, SDR}};
  EXPECT_EQ(expected, panel->GetOptions());
  // Four user changes give four events, all under the panel's id.
  EXPECT_EQ(4u, seen.size());
  for (int id : seen) EXPECT_EQ(panel->GetId(), id);
}

TEST_F(OptionsPanelTest, ShowOptionsSetsEveryControlWithoutEvents) {
  const ConversionOptions shown[] = {
      {1, 3, 2, {0, PDR}, {1, RTI}},
      {0, 1, 1, {0, SDR}, {1, PIR}},
      {0, 0, 0, {0, UNK}, {1, UNK}},
  };
  for (const ConversionOptions& options : shown) {
    panel->ShowOptions(options);
    EXPECT_EQ(options, panel->GetOptions());
  }
  // None of the ShowOptions calls reached the parent.
  EXPECT_TRUE(seen.empty());
}

TEST_F(OptionsPanelTest, ShowOptionsWithPlatformOrderClearsBigEndian) {
  panel->GetByteOrderBox()->SetSelection(2);
  panel->ShowOptions(ConversionOptions{});
  // Default options select the first byte-order item, even after item 2 was chosen directly.
  EXPECT_EQ(0, panel->GetByteOrderBox()->GetSelection());
}

TEST_F(OptionsPanelTest, StateCodeOutsideTheTableLeavesTheSelection) {
  panel->GetFinalBox()->SetSelection(3);
  // The final box has no item for this final state code, so its selection stays at 3, while the
  // initial box still moves to TLR at item 1.
  panel->ShowOptions(ConversionOptions{0, 0, 0, {0, TLR}, {1, 5}});
  EXPECT_EQ(3, panel->GetFinalBox()->GetSelection());
  EXPECT_EQ(1, panel->GetInitialBox()->GetSelection());
}

}  // namespace
}  // namespace workbench::controls
