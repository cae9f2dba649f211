#pragma once

// ProgramPage: the "Program" page beside the converter's output. Until there
// is a program to show it holds a short hint on what brings one.
//
// Example:
//   auto* page = new ProgramPage(notebook);
//   notebook->AddPage(page, ProgramPage::kTitle);
//   page->IsEmpty();   // true: only the hint shows

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace workbench::programview {

/// ProgramPage is the notebook page that shows a QBX program.
class ProgramPage : public wxPanel {
 public:
  /// The page's tab title.
  static constexpr const char* kTitle = "Program";
  /// What the page says while it has no program.
  static constexpr const char* kNoProgramHint =
      "No program yet: run the script to see the program it writes here.";

  /// Creates the page, empty, as a child of parent (normally a notebook).
  explicit ProgramPage(wxWindow* parent);
  ~ProgramPage() override = default;

  /// IsEmpty is true while the page shows no program, only its hint.
  bool IsEmpty() const { return hint_->IsShown(); }
  /// GetHint returns the text that stands in for a program.
  wxStaticText* GetHint() const { return hint_; }

 private:
  wxBoxSizer* sizer_ = nullptr;
  wxStaticText* hint_ = nullptr;
};

}  // namespace workbench::programview
