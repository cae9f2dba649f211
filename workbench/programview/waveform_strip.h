#pragma once

// WaveformStrip: the clocks of the rows selected in the listing, drawn as a
// logic analyser shows them: TCK, TMS, TDI, the TDO expected (grey where it
// is not compared), MASK and TRST, the TAP state written along the top and
// each row's start marked with its operation. A long stretch (a long scan's
// data, a long run) is drawn as one box with its data as text. Ctrl and the
// mouse wheel zoom; the wheel and the scroll bar pan.
//
// Example:
//   auto* strip = new WaveformStrip(parent);
//   strip->ShowTrace(WaveformTrace::read(rows, 3, 5));

#include <cstdint>
#include <vector>

#include <wx/dc.h>
#include <wx/scrolwin.h>

#include "workbench/programview/waveform_trace.h"

namespace workbench::programview {

class WaveformStrip : public wxScrolledCanvas {
 public:
  /// Pixels per clock: at first, and the least and most zoom gives.
  static constexpr double kClockWidth = 14;
  static constexpr double kMinClockWidth = 3;
  static constexpr double kMaxClockWidth = 64;
  /// What the strip says while no row is selected.
  static constexpr const char* kNoSelectionHint = "Select rows of the listing to see their clocks.";

  explicit WaveformStrip(wxWindow* parent);

  /// Shows `trace` from its start.
  void ShowTrace(WaveformTrace trace);
  const WaveformTrace& GetTrace() const { return trace_; }
  /// Pixels per clock now.
  double GetClockWidth() const { return clockWidth_; }
  /// Zooms by `factor` keeping the clock at window position `x` where it is.
  void Zoom(double factor, int x);
  /// Width of the drawing in pixels at the present zoom.
  int GetDrawingWidth() const;
  /// Height the strip needs to show every signal, its scroll bar included.
  int GetFullHeight() const;

  void OnDraw(wxDC& dc) override;

 private:
  // Width of a piece at the present zoom.
  int PieceWidth(const WavePiece& piece) const;
  void DrawPiece(wxDC& dc, const WavePiece& piece, int x, int width) const;
  void DrawClocks(wxDC& dc, const WavePiece& piece, int x) const;
  void DrawLong(wxDC& dc, const WavePiece& piece, int x, int width) const;
  void DrawStates(wxDC& dc, const WavePiece& piece, int x) const;
  void DrawNames(wxDC& dc) const;
  void UpdateVirtualSize();
  void OnWheel(wxMouseEvent& event);

  WaveformTrace trace_;
  double clockWidth_ = kClockWidth;
};

}  // namespace workbench::programview
