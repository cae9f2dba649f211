/*
 * Draws a selected stretch of the program as a timing diagram on a scrolled canvas. The trace's
 * pieces are laid out left to right after a name column, each as wide as PieceWidth gives for the
 * current clock width. Clock pieces draw every TCK with the TMS, TDI, TDO and MASK levels and the
 * TAP state over each run of clocks; long pieces draw buses with their text; register writes are
 * narrow markers. The wheel pans, and Ctrl with the wheel changes clockWidth_ about the pointer.
 */
#include "workbench/programview/waveform_strip.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "converter/tap/tap_state.h"

namespace workbench::programview {
namespace {

using converter::tap::tapStateShortName;

// Rows of the drawing, from the top: the operations, the TAP states, the signals.
constexpr int kTop = 2;
// A label band lies at kTop and a state band below it, and the signal rows run from kSignalTop
// (32) down, each 17 pixels tall.
constexpr int kBand = 15;
constexpr int kSignalHeight = 17;
constexpr int kSignalTop = kTop + 2 * kBand;
constexpr int kNameWidth = 46;
enum SignalRow : int { kTckRow, kTmsRow, kTdiRow, kTdoRow, kMaskRow, kTrstRow, kSignalRows };
constexpr std::array<const char*, kSignalRows> kSignalNames = {"TCK", "TMS", "TDI",
                                                               "TDO", "MASK", "TRST"};
// A long piece is as wide as this many clocks, and never narrower than its text.
constexpr double kLongClocksWide = 10;
constexpr int kLongMinWidth = 150;
constexpr int kRegisterWidth = 8;
constexpr double kZoomStep = 1.25;

// A level is drawn 3 pixels inside its row: row 0 is high at y 35 and low at y 46, and TRST (row
// 5) at 120 and 131.
int High(int row) { return kSignalTop + row * kSignalHeight + 3; }
int Low(int row) { return kSignalTop + (row + 1) * kSignalHeight - 3; }
int LevelY(int row, bool high) { return high ? High(row) : Low(row); }

const wxColour& Ink() {
  static const wxColour ink(0, 110, 0);
  return ink;
}
const wxColour& Faint() {
  static const wxColour faint(170, 170, 170);
  return faint;
}
const wxColour& Marker() {
  static const wxColour marker(60, 90, 200);
  return marker;
}

}  // namespace

WaveformStrip::WaveformStrip(wxWindow* parent)
    : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE, "waveform") {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  // The background is not erased for the window; OnDraw clears it itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetScrollRate(10, 10);
  Bind(wxEVT_MOUSEWHEEL, &WaveformStrip::OnWheel, this);
  UpdateVirtualSize();
}

void WaveformStrip::ShowTrace(WaveformTrace trace) {
  trace_ = std::move(trace);
  UpdateVirtualSize();
  Scroll(0, 0);
  Refresh();
}

int WaveformStrip::PieceWidth(const WavePiece& piece) const {
  switch (piece.kind) {
    case WavePiece::Kind::Clocks:
      // A clock piece scales with the zoom: 5 clocks at 6 pixels a clock make 30 pixels. A long
      // piece is 10 clocks wide but at least 150 pixels, and a register write is always 8.
      return static_cast<int>(std::lround(static_cast<double>(piece.count) * clockWidth_));
    case WavePiece::Kind::Long:
      return std::max(kLongMinWidth, static_cast<int>(kLongClocksWide * clockWidth_));
    case WavePiece::Kind::Register:
      break;
  }
  return kRegisterWidth;
}

int WaveformStrip::GetDrawingWidth() const {
  int width = kNameWidth;
  for (const WavePiece& piece : trace_.pieces) width += PieceWidth(piece);
  return width + kNameWidth;
}

int WaveformStrip::GetFullHeight() const {
  // 32 + 6 × 17 + 4 pixels plus a horizontal scrollbar, enough to show the 136-pixel virtual
  // height above the scrollbar.
  return kSignalTop + kSignalRows * kSignalHeight + 4 +
         wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
}

void WaveformStrip::UpdateVirtualSize() {
  SetVirtualSize(GetDrawingWidth(), kSignalTop + kSignalRows * kSignalHeight + 2);
}

void WaveformStrip::Zoom(double factor, int x) {
  const double before = clockWidth_;
  clockWidth_ = std::clamp(clockWidth_ * factor, kMinClockWidth, kMaxClockWidth);
  // At either zoom limit nothing changes, so there is no scroll and no repaint.
  if (clockWidth_ == before) return;
  // The clock under the pointer stays under it.
  const wxPoint at = CalcUnscrolledPosition(wxPoint(x, 0));
  const double scale = clockWidth_ / before;
  UpdateVirtualSize();
  int unit_x = 1, unit_y = 1;
  GetScrollPixelsPerUnit(&unit_x, &unit_y);
  // The offset into the trace scales and the name margin does not. Going from 4 to 5 pixels a
  // clock, with the pointer at 100 and the view at 200, unscrolled 300 gives a view start of 264
  // pixels, scrolled as 26 units of 10.
  const int left = static_cast<int>(std::lround((at.x - kNameWidth) * scale + kNameWidth - x));
  Scroll(std::max(0, left / std::max(unit_x, 1)), GetViewStart().y);
  Refresh();
}

void WaveformStrip::OnWheel(wxMouseEvent& event) {
  // Rotation counts in whole notches: 240 with a delta of 120 is 2 steps, a zoom of 1.25² ≈ 1.56.
  // Less than a notch gives 0 steps, so nothing moves.
  const int steps = event.GetWheelRotation() / std::max(event.GetWheelDelta(), 1);
  if (event.ControlDown()) {
    Zoom(std::pow(kZoomStep, steps), event.GetX());
    return;
  }
  // The wheel pans along the time axis; a horizontal wheel does the same.
  const wxPoint view = GetViewStart();
  // Each step is 6 scroll units (60 pixels at the rate of 10); a positive rotation moves toward
  // the start, never past 0.
  Scroll(std::max(0, view.x - steps * 6), view.y);
}

void WaveformStrip::OnDraw(wxDC& dc) {
  dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller());
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  if (trace_.pieces.empty()) {
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    dc.DrawText(kNoSelectionHint, kNameWidth, kSignalTop);
    return;
  }
  const wxPoint view = CalcUnscrolledPosition(wxPoint(0, 0));
  const int right = view.x + GetClientSize().x;
  int x = kNameWidth;
  for (const WavePiece& piece : trace_.pieces) {
    const int width = PieceWidth(piece);
    // Only what shows is drawn: a trace may be many screens wide.
    if (x + width >= view.x && x <= right) DrawPiece(dc, piece, x, width);
    x += width;
  }
  DrawNames(dc);
}

void WaveformStrip::DrawPiece(wxDC& dc, const WavePiece& piece, int x, int width) const {
  // TRST under every piece, as it stands after the piece's register write.
  dc.SetPen(wxPen(Ink()));
  dc.DrawLine(x, LevelY(kTrstRow, piece.trst), x + width, LevelY(kTrstRow, piece.trst));
  // A dashed marker through every band, with the piece's label at the top, opens each listing row
  // and marks each register write; a register piece draws nothing but this marker and TRST.
  if (piece.rowStart || piece.kind == WavePiece::Kind::Register) {
    dc.SetPen(wxPen(Marker(), 1, wxPENSTYLE_SHORT_DASH));
    dc.DrawLine(x, kTop, x, kSignalTop + kSignalRows * kSignalHeight);
    dc.SetTextForeground(Marker());
    dc.DrawText(piece.label, x + 2, kTop);
  }
  if (piece.kind == WavePiece::Kind::Clocks) DrawClocks(dc, piece, x);
  if (piece.kind == WavePiece::Kind::Long) DrawLong(dc, piece, x, width);
}

void WaveformStrip::DrawClocks(wxDC& dc, const WavePiece& piece, int x) const {
  DrawStates(dc, piece, x);
  // Half a clock, at least 1 pixel, so TCK keeps a visible rise even far zoomed out.
  const int half = std::max(1, static_cast<int>(clockWidth_ / 2));
  std::uint8_t previous = piece.clocks.empty() ? 0 : piece.clocks.front();
  for (std::size_t i = 0; i < piece.clocks.size(); ++i) {
    // Edges come from i × clockWidth_ rounded, not from a running sum, so a fractional clock width
    // does not drift across a long piece.
    const int x0 = x + static_cast<int>(std::lround(static_cast<double>(i) * clockWidth_));
    const int x1 = x + static_cast<int>(std::lround(static_cast<double>(i + 1) * clockWidth_));
    const std::uint8_t bits = piece.clocks[i];
    // TCK: low for the first half of the clock, the rising edge in the middle.
    dc.SetPen(wxPen(Ink()));
    dc.DrawLine(x0, Low(kTckRow), x0 + half, Low(kTckRow));
    dc.DrawLine(x0 + half, Low(kTckRow), x0 + half, High(kTckRow));
    dc.DrawLine(x0 + half, High(kTckRow), x1, High(kTckRow));
    dc.DrawLine(x1, High(kTckRow), x1, Low(kTckRow));
    const auto level = [&](int row, std::uint8_t flag, const wxColour& colour) {
      dc.SetPen(wxPen(colour));
      const bool now = (bits & flag) != 0;
      // A vertical edge shows only where a signal changed since the clock before; the first clock
      // of a piece draws none, since previous starts as that clock.
      if (i > 0 && now != ((previous & flag) != 0)) dc.DrawLine(x0, High(row), x0, Low(row));
      dc.DrawLine(x0, LevelY(row, now), x1, LevelY(row, now));
    };
    level(kTmsRow, WavePiece::kTms, Ink());
    level(kTdiRow, WavePiece::kTdi, Ink());
    // The TDO expected means something only where it is compared.
    level(kTdoRow, WavePiece::kTdo, (bits & WavePiece::kMask) != 0 ? Ink() : Faint());
    level(kMaskRow, WavePiece::kMask, Ink());
    previous = bits;
  }
}

void WaveformStrip::DrawStates(wxDC& dc, const WavePiece& piece, int x) const {
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  dc.SetPen(wxPen(Faint()));
  std::size_t from = 0;
  // i runs one past the end so that the last run is drawn too: states A, A, B, B, B give the runs
  // [0, 2) and [2, 5).
  for (std::size_t i = 1; i <= piece.states.size(); ++i) {
    if (i < piece.states.size() && piece.states[i] == piece.states[from]) continue;
    // One name over each run of clocks in one state, where it fits.
    const int x0 = x + static_cast<int>(std::lround(static_cast<double>(from) * clockWidth_));
    const int x1 = x + static_cast<int>(std::lround(static_cast<double>(i) * clockWidth_));
    const wxString name(std::string(tapStateShortName(piece.states[from])));
    const wxSize size = dc.GetTextExtent(name);
    // The name shows only with 2 pixels to spare, but the divider at each run's start is drawn
    // either way.
    if (size.x + 2 <= x1 - x0) dc.DrawText(name, (x0 + x1 - size.x) / 2, kTop + kBand);
    dc.DrawLine(x0, kTop + kBand, x0, kTop + 2 * kBand);
    from = i;
  }
}

void WaveformStrip::DrawLong(wxDC& dc, const WavePiece& piece, int x, int width) const {
  const int x1 = x + width;
  const int slant = 4;
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  const wxString state(std::string(tapStateShortName(piece.state)));
  dc.DrawText(state, x + (width - dc.GetTextExtent(state).x) / 2, kTop + kBand);
  const auto bus = [&](int row, const std::string& text) {
    dc.SetPen(wxPen(Ink()));
    // A constant "0" or "1" is drawn as a flat level; any other text becomes a bus shape labelled
    // with it.
    if (text == "0" || text == "1") {
      dc.DrawLine(x, LevelY(row, text == "1"), x1, LevelY(row, text == "1"));
      return;
    }
    // A bus: the data as text between two lines that cross at each end.
    const int mid = (High(row) + Low(row)) / 2;
    const wxPoint shape[] = {{x, mid},          {x + slant, High(row)}, {x1 - slant, High(row)},
                             {x1, mid},         {x1 - slant, Low(row)}, {x + slant, Low(row)}};
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawPolygon(6, shape);
    dc.DrawText(text, x + slant + 2, High(row) - 1);
  };
  bus(kTckRow, std::to_string(piece.count) + " clocks");
  for (int row : {kTmsRow, kTdiRow, kTdoRow, kMaskRow}) {
    // text holds the TMS, TDI, TDO and MASK texts in that order, indexed from kTmsRow.
    bus(row, piece.text[static_cast<std::size_t>(row - kTmsRow)]);
  }
}

void WaveformStrip::DrawNames(wxDC& dc) const {
  // The names stay at the left edge, over whatever has scrolled under them.
  const wxPoint view = CalcUnscrolledPosition(wxPoint(0, 0));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(GetBackgroundColour()));
  dc.DrawRectangle(view.x, kTop, kNameWidth - 2, kSignalTop + kSignalRows * kSignalHeight);
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  dc.DrawText("State", view.x + 2, kTop + kBand);
  for (int row = 0; row < kSignalRows; ++row) {
    dc.DrawText(kSignalNames[static_cast<std::size_t>(row)], view.x + 2, High(row) - 1);
  }
}

}  // namespace workbench::programview
