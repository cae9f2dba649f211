/*
 * Shows a ProgramRows in a virtual report list. The constructor sets a fixed-width font and one
 * column per ProgramRows column, and ShowRows sets the item count from the header's row count.
 * OnGetItemText asks the rows for each visible cell, so rows the walk has not reached show
 * kPending until RefreshShownRows redraws them.
 */
#include "workbench/programview/program_list.h"

#include <algorithm>

namespace workbench::programview {
namespace {

// Column widths in characters of the list's font, by ProgramRows::Column.
constexpr int kColumnChars[ProgramRows::kColumns] = {8, 9, 24, 8, 7, 19, 19, 19};

}  // namespace

ProgramList::ProgramList(wxWindow* parent)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES | wxLC_VRULES, wxDefaultValidator,
                 "programList") {
  // Hex lines up in columns only in a fixed-width face.
  SetFont(wxFont(wxFontInfo(GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE)));
  // Measured after the font change, so the column widths follow the fixed-width face.
  const int char_width = GetCharWidth();
  for (int column = 0; column < ProgramRows::kColumns; ++column) {
    const bool number = column == ProgramRows::kRecord || column == ProgramRows::kClock ||
                        column == ProgramRows::kLength;
    // Two characters of padding: the 8-character first column gets 10 character widths.
    AppendColumn(ProgramRows::kColumnTitles[column], number ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT,
                 (kColumnChars[column] + 2) * char_width);
  }
}

void ProgramList::ShowRows(ProgramRows* rows) {
  rows_ = rows;
  // The count comes from the header, not the walk, so the list has its full length at once.
  SetItemCount(rows == nullptr ? 0 : static_cast<long>(rows->index().rowCount()));
  Refresh();
}

void ProgramList::RefreshShownRows() {
  if (GetItemCount() == 0) return;
  const long top = std::max(0L, GetTopItem());
  // top + GetCountPerPage() also takes in the partly shown row at the bottom, clamped to the last
  // item.
  const long last = std::min<long>(GetItemCount() - 1, top + GetCountPerPage());
  RefreshItems(top, last);
}

wxString ProgramList::OnGetItemText(long item, long column) const {
  if (rows_ == nullptr || item < 0) return wxString();
  const ProgramRow* row = rows_->row(static_cast<std::uint64_t>(item));
  // A row the walk has not reached yet shows kPending in its operation column and nothing in the
  // others.
  if (row == nullptr) return column == ProgramRows::kOperation ? wxString(kPending) : wxString();
  return wxString::FromUTF8(rows_->cell(*row, static_cast<ProgramRows::Column>(column)));
}

}  // namespace workbench::programview
