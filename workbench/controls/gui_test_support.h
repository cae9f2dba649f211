#pragma once

// Helpers shared by the window tests: private folders, answering modal boxes,
// and waiting for the toolkit without sleeping.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/testing.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "workbench/scripting/test_folders.h"

/// EXPECT_NO_DIALOG runs code and fails the test if it shows any modal box.
#define EXPECT_NO_DIALOG(code)                              \
  do {                                                      \
    wxTestingModalHook no_dialog_hook(__FILE__, __LINE__);  \
    code;                                                   \
    no_dialog_hook.CheckUnmetExpectations();                \
  } while (false)

namespace workbench::testing_support {

namespace fs = std::filesystem;

/// WaitUntil lets the toolkit run until done() holds or a generous deadline passes.
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    wxYield();
    wxMilliSleep(5);
  }
  return true;
}

/// BringToFront raises window's top-level window and waits until it holds the
/// keyboard, as a click on it would; false when it never does. With no window
/// manager the toolkit hands it the keyboard itself.
inline bool BringToFront(wxWindow* window) {
  wxTopLevelWindow* top = wxDynamicCast(wxGetTopLevelParent(window), wxTopLevelWindow);
  if (top == nullptr) return false;
  top->Raise();
  return WaitUntil([&] { return top->IsActive(); });
}

/// PressKey presses key (a lower-case letter or a WXK_ code) with modifiers
/// through the display server, as a keyboard would: the window or menu that
/// holds the keyboard gets it, the way the toolkit hands it on. A test that
/// presses keys or clicks this way belongs to a fixture named *UserInputTest,
/// which the build runs alone.
inline void PressKey(int key, int modifiers = wxMOD_NONE) {
  wxUIActionSimulator keyboard;
  keyboard.Char(key, modifiers);
  wxYield();
}

/// LastLineInView is true when the end of text's contents lies inside its visible area.
inline bool LastLineInView(const wxTextCtrl* text) {
  const wxPoint at = text->PositionToCoords(text->GetLastPosition());
  return at != wxDefaultPosition && at.y >= 0 && at.y < text->GetClientSize().y;
}

/// ExpectMessageBox answers a wxMessageDialog after checking its text, caption and style.
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox> {
 public:
  ExpectMessageBox(wxString message, wxString caption, long style, int answer)
      : message_(std::move(message)), caption_(std::move(caption)), style_(style),
        answer_(answer) {}

 protected:
  int OnInvoked(wxMessageDialog* dialog) const override {
    EXPECT_EQ(message_, dialog->GetMessage());
    EXPECT_EQ(caption_, dialog->GetTitle());
    constexpr long kButtonsAndIcon = wxOK | wxCANCEL | wxYES_NO | wxICON_ERROR |
                                     wxICON_EXCLAMATION | wxICON_INFORMATION | wxICON_QUESTION;
    EXPECT_EQ(style_, dialog->GetMessageDialogStyle() & kButtonsAndIcon)
        << "style of \"" << message_ << "\"";
    return answer_;
  }

 private:
  wxString message_;
  wxString caption_;
  long style_;
  int answer_;
};

/// ExpectFileDialog answers a wxFileDialog with path after checking its message, wildcard and style.
class ExpectFileDialog : public wxExpectModalBase<wxFileDialog, ExpectFileDialog> {
 public:
  ExpectFileDialog(wxString message, wxString wildcard, long style, wxString path,
                   int answer = wxID_OK)
      : message_(std::move(message)), wildcard_(std::move(wildcard)), style_(style),
        path_(std::move(path)), answer_(answer) {}

 protected:
  int OnInvoked(wxFileDialog* dialog) const override {
    EXPECT_EQ(message_, dialog->GetMessage());
    EXPECT_EQ(wildcard_, dialog->GetWildcard());
    EXPECT_EQ(style_, dialog->GetWindowStyle() & (wxFD_OPEN | wxFD_SAVE | wxFD_OVERWRITE_PROMPT |
                                                  wxFD_FILE_MUST_EXIST));
    if (answer_ == wxID_OK) dialog->SetPath(path_);
    return answer_;
  }

 private:
  wxString message_;
  wxString wildcard_;
  long style_;
  wxString path_;
  int answer_;
};

}  // namespace workbench::testing_support
