/*
 * Checks that PlaceControls puts each positioned control into a grid bag sizer with its own cell,
 * span, flag and border. It also checks how TopLevelTextControl moves its insertion point on
 * focus, depending on whether the user has edited it. Each test builds on a fresh frame, panel and
 * grid from SetUp.
 */
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>

#include "workbench/controls/control_with_sizer_position.h"
#include "workbench/controls/text_ctrl_with_sizer_position.h"
#include "workbench/controls/top_level_button.h"
#include "workbench/controls/top_level_static_text.h"
#include "workbench/controls/top_level_text_control.h"

namespace workbench::controls {
namespace {

struct LayoutWidgetsTest : testing::Test {
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "layout");
    panel = new wxPanel(frame);
    grid = new wxGridBagSizer(0, 0);
    panel->SetSizer(grid);
  }
  void TearDown() override { delete frame; }

  // Sends a set-focus event straight to the window's handlers, so the focus behaviour runs without
  // a window manager handing the keyboard over.
  void Focus(wxWindow* window) {
    wxFocusEvent event(wxEVT_SET_FOCUS, window->GetId());
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }

  wxFrame* frame = nullptr;
  wxPanel* panel = nullptr;
  wxGridBagSizer* grid = nullptr;
};

TEST_F(LayoutWidgetsTest, PlacesEachControlAtItsOwnCellAndSkipsOthers) {
  auto* label = new TopLevelStaticText(0, 0, panel, "label", wxALIGN_CENTER_HORIZONTAL);
  auto* plain = new wxButton(panel, wxID_ANY, "not placed");
  auto* button = new TopLevelButton(1, 1, panel, "Run", wxID_ANY, 0);
  auto* output = new TextCtrlWithSizerPosition(2, 0, panel, wxID_ANY, wxEXPAND, 2, 2,
                                               wxTE_MULTILINE | wxTE_READONLY);
  PlaceControls(grid, {label, plain, button, output});

  // A plain wxButton has no sizer position, so PlaceControls leaves it out of the grid.
  EXPECT_EQ(nullptr, grid->FindItem(plain));
  EXPECT_EQ(wxGBPosition(0, 0), grid->GetItemPosition(label));
  EXPECT_EQ(wxGBSpan(1, 1), grid->GetItemSpan(label));
  EXPECT_EQ(wxGBPosition(1, 1), grid->GetItemPosition(button));
  EXPECT_EQ(wxGBPosition(2, 0), grid->GetItemPosition(output));
  EXPECT_EQ(wxGBSpan(2, 2), grid->GetItemSpan(output));
  EXPECT_TRUE(grid->FindItem(label)->GetFlag() & wxALIGN_CENTER_HORIZONTAL);
  EXPECT_EQ(0, grid->FindItem(button)->GetBorder());
  EXPECT_EQ("staticText", label->GetName());
  EXPECT_EQ("button", button->GetName());
  EXPECT_EQ(wxSize(800, 200), output->GetSize());
  EXPECT_TRUE(output->IsMultiLine());
}

TEST_F(LayoutWidgetsTest, FieldSetByTheProgramKeepsItsInsertionPointOnFocus) {
  auto* field = new TopLevelTextControl(1, 0, panel, "", 200, 20, 0);
  field->SetValue(wxString('x', 200));
  field->SetInsertionPoint(3);
  // SetValue does not mark the field dirty, so focus keeps the insertion point where the program
  // put it.
  Focus(field);
  EXPECT_EQ(3, field->GetInsertionPoint());
}

TEST_F(LayoutWidgetsTest, FieldEditedByTheUserShowsTheEndOfTheNameOnFocus) {
  auto* field = new TopLevelTextControl(1, 0, panel, "", 200, 20, 0);
  field->SetValue(wxString('x', 200));
  field->MarkDirty();
  field->SetInsertionPoint(3);
  Focus(field);
  // With 200 characters and a user edit, the insertion point moves back from the end by the number
  // of visible characters, so the name's tail fills the field.
  EXPECT_EQ(200 - field->VisibleChars(), field->GetInsertionPoint());

  field->SetValue("short");
  field->MarkDirty();
  Focus(field);
  // A name that fits in the field puts the insertion point at its start.
  EXPECT_EQ(0, field->GetInsertionPoint());
}

}  // namespace
}  // namespace workbench::controls
