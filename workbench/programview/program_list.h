#pragma once

// ProgramList: the listing of a program's rows in a virtual list, which asks
// for the text of the rows it shows and nothing else, so a program of
// millions of rows lists as fast as one of ten. A row the walk has not got
// to yet shows "..." until it has.
//
// Example:
//   auto* list = new ProgramList(parent);
//   list->ShowRows(&rows);   // rows outlive the list or are taken away first

#include <wx/listctrl.h>

#include "workbench/programview/program_rows.h"

namespace workbench::programview {

class ProgramList : public wxListCtrl {
 public:
  /// What a row not read yet shows.
  static constexpr const char* kPending = "...";

  explicit ProgramList(wxWindow* parent);

  /// Lists `rows` (not owned; nullptr lists nothing).
  void ShowRows(ProgramRows* rows);
  /// Draws again the rows on screen, as more of them have been read.
  void RefreshShownRows();
  ProgramRows* GetRows() const { return rows_; }

 protected:
  wxString OnGetItemText(long item, long column) const override;

 private:
  ProgramRows* rows_ = nullptr;
};

}  // namespace workbench::programview
