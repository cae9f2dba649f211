#include "workbench/programview/program_page.h"

#include <algorithm>
#include <exception>

#include <wx/msgdlg.h>
#include <wx/settings.h>

#include "workbench/programview/program_summary.h"
#include "workbench/programview/waveform_trace.h"

namespace workbench::programview {
namespace {

// Neither the listing nor the clocks are squeezed below a few rows.
constexpr int kPaneMinHeight = 70;
// The page asks for no more room than the output page beside it: it fits
// whatever the window gives, and its parts scroll.
const wxSize kLeastSize{120, 80};

}  // namespace

ProgramPage::ProgramPage(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "programPage"),
      timer_(this) {
  // The hint sits in the middle of the page, in the colour of text that is
  // not there to be read twice, like an empty list's placeholder.
  hint_ = new wxStaticText(this, wxID_ANY, kNoProgramHint, wxDefaultPosition, wxDefaultSize,
                           wxALIGN_CENTRE_HORIZONTAL, "hint");
  hint_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  summary_ = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END, "summary");
  splitter_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxSP_LIVE_UPDATE | wxSP_3DSASH, "splitter");
  splitter_->SetMinimumPaneSize(kPaneMinHeight);
  // Height the page gains or loses goes to the listing; the clocks keep theirs.
  splitter_->SetSashGravity(1.0);
  list_ = new ProgramList(splitter_);
  waveform_ = new WaveformStrip(splitter_);
  list_->SetMinSize(wxSize(kLeastSize.x, kPaneMinHeight));
  splitter_->SplitHorizontally(list_, waveform_);
  splitter_->SetMinSize(kLeastSize);
  summary_->SetMinSize(wxSize(kLeastSize.x, -1));
  sizer_ = new wxBoxSizer(wxVERTICAL);
  sizer_->AddStretchSpacer();
  sizer_->Add(hint_, 0, wxALIGN_CENTRE_HORIZONTAL | wxALL, wxSizerFlags::GetDefaultBorder());
  sizer_->AddStretchSpacer();
  sizer_->Add(summary_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, wxSizerFlags::GetDefaultBorder());
  sizer_->Add(splitter_, 1, wxEXPAND | wxALL, wxSizerFlags::GetDefaultBorder() / 2);
  summary_->Hide();
  splitter_->Hide();
  SetSizer(sizer_);
  Bind(wxEVT_TIMER, &ProgramPage::OnTimer, this, timer_.GetId());
  // A virtual list tells of a range selected with Shift only by the item
  // that takes the focus, so the focus counts as a selection too.
  for (const auto type : {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED,
                          wxEVT_LIST_ITEM_FOCUSED}) {
    list_->Bind(type, &ProgramPage::OnSelection, this);
  }
}

ProgramPage::~ProgramPage() {
  timer_.Stop();
  // The list asks the rows for text until it is gone; it goes first.
  list_->ShowRows(nullptr);
}

bool ProgramPage::OpenProgram(const std::string& path, std::optional<double> tckHz,
                              std::string* problem) {
  auto shown = std::make_unique<Shown>();
  try {
    shown->index = std::make_unique<ProgramIndex>(path);
  } catch (const std::exception& error) {
    ShowProblem(path, error.what(), problem);
    return false;
  }
  // A fault near the start is told before anything changes.
  shown->index->walkFor(openingTime_);
  if (const IndexProgress progress = shown->index->progress(); progress.error) {
    ShowProblem(path, *progress.error, problem);
    return false;
  }
  shown->index->start();
  shown->rows = std::make_unique<ProgramRows>(*shown->index);
  shown->tckHz = tckHz;
  previous_ = std::move(shown_);
  Show(std::move(shown));
  return true;
}

void ProgramPage::ShowProblem(const std::string& path, const std::string& message,
                              std::string* problem) {
  const std::string text = "The program " + path + " cannot be shown:\n" + message;
  if (problem != nullptr) {
    *problem = text;
    std::replace(problem->begin(), problem->end(), '\n', ' ');
    return;
  }
  wxMessageDialog box(this, wxString::FromUTF8(text), kProblemCaption, wxOK | wxICON_EXCLAMATION);
  box.ShowModal();
}

void ProgramPage::Show(std::unique_ptr<Shown> shown) {
  list_->ShowRows(nullptr);
  shown_ = std::move(shown);
  const bool program = shown_ != nullptr;
  hint_->Show(!program);
  summary_->Show(program);
  splitter_->Show(program);
  // The stretch spacers centre the hint; the listing needs the room.
  sizer_->GetItem(std::size_t{0})->Show(!program);
  sizer_->GetItem(std::size_t{2})->Show(!program);
  rowsSeen_ = 0;
  anchor_ = -1;
  waveform_->ShowTrace(WaveformTrace());
  if (program) {
    list_->ShowRows(shown_->rows.get());
    UpdateSummary();
    timer_.Start(kPollMilliseconds);
  } else {
    timer_.Stop();
  }
  Layout();
  // The clocks get the height they draw in, as far as the listing keeps a few rows.
  if (program) splitter_->SetSashPosition(-waveform_->GetFullHeight());
}

std::string ProgramPage::GetPath() const { return shown_ ? shown_->index->path() : std::string(); }

IndexProgress ProgramPage::GetProgress() const {
  return shown_ ? shown_->index->progress() : IndexProgress();
}

bool ProgramPage::IsReading() const { return shown_ && !GetProgress().done; }

void ProgramPage::UpdateSummary() {
  if (!shown_) return;
  const ProgramIndex& index = *shown_->index;
  summary_->SetLabel(wxString::FromUTF8(summaryText(index.header(), index.fileSize(),
                                                    index.progress(), index.rowCount(),
                                                    shown_->tckHz)));
  Layout();
}

void ProgramPage::OnTimer(wxTimerEvent& /*event*/) {
  if (!shown_) return;
  const IndexProgress progress = shown_->index->progress();
  if (progress.error) {
    timer_.Stop();
    const std::string path = shown_->index->path();
    Show(std::move(previous_));
    ShowProblem(path, *progress.error);
    return;
  }
  if (progress.rows != rowsSeen_) {
    rowsSeen_ = progress.rows;
    list_->RefreshShownRows();
  }
  UpdateSummary();
  if (progress.done) {
    timer_.Stop();
    previous_.reset();
  }
}

void ProgramPage::OnSelection(wxListEvent& event) {
  if (event.GetEventType() != wxEVT_LIST_ITEM_DESELECTED) anchor_ = event.GetIndex();
  // The selection settles after the event (a range comes as several): look then.
  CallAfter(&ProgramPage::ShowSelectedClocks);
  event.Skip();
}

void ProgramPage::ShowSelectedClocks() {
  const auto selected = [&](long item) {
    return item >= 0 && item < list_->GetItemCount() &&
           list_->GetItemState(item, wxLIST_STATE_SELECTED) != 0;
  };
  if (!selected(anchor_)) anchor_ = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (!shown_ || anchor_ < 0) {
    waveform_->ShowTrace(WaveformTrace());
    return;
  }
  // The run of selected rows around the one selected last, as far as a trace holds.
  const long most = static_cast<long>(WaveformTrace::kMaxRows);
  long first = anchor_;
  long last = anchor_;
  while (last - first + 1 < most && selected(first - 1)) --first;
  while (last - first + 1 < most && selected(last + 1)) ++last;
  waveform_->ShowTrace(WaveformTrace::read(*shown_->rows, static_cast<std::uint64_t>(first),
                                           static_cast<std::uint64_t>(last)));
}

}  // namespace workbench::programview
