// How long Run Script takes on a large conversion, how long the window's
// event loop went without turning meanwhile, and how soon Cancel ends a run
// under way. The workbench tests check that the loop keeps turning and that
// Cancel ends the run; the times they took are measured here, where a busy
// machine cannot fail a test.
//
//   cmake --build build --target run_script_bench
//   xvfb-run -a build/workbench/run_script_bench build/qbxconv ConfigFiles/QKA502.cfg
//
// It converts about 20 MB of small scans in a scratch folder, three times,
// and prints the best and the worst of each figure.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "workbench/shell/qbx_frame.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using workbench::shell::QBXFrame;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void WriteLargeSvf(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "TRST OFF;\nENDIR IDLE;\nENDDR IDLE;\nSIR 8 TDI(AB);\n";
  const std::string scan = "SDR 16 TDI(1234) TDO(5678) MASK(FFFF);\n";
  for (std::size_t written = 0; written < 20u << 20; written += scan.size()) out << scan;
}

void Press(wxButton* button) {
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->ProcessWindowEvent(click);
}

void RunUntilEnded(QBXFrame* frame) {
  while (frame->IsRunning()) {
    wxYield();
    wxMilliSleep(1);
  }
}

struct Figures {
  double runMs = 0;
  double longestGapMs = 0;
  double cancelMs = 0;
};

// One whole run watched by a 10 ms timer, then one run cancelled once the
// converter has begun on the SVF file. The output file is removed between
// the two, so that no question stops the second.
Figures Measure(QBXFrame* frame, const fs::path& qbx) {
  Figures figures;
  auto last = Clock::now();
  Clock::duration longest{};
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const auto now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
  });
  const auto started = Clock::now();
  Press(frame->GetRunButton());
  last = Clock::now();
  timer.Start(10);
  RunUntilEnded(frame);
  timer.Stop();
  figures.runMs = Milliseconds(Clock::now() - started);
  figures.longestGapMs = Milliseconds(longest);

  fs::remove(qbx);
  Press(frame->GetRunButton());
  while (frame->IsRunning() &&
         frame->GetOutput()->GetValue().Find("Configured Bits per vector") == wxNOT_FOUND) {
    wxYield();
    wxMilliSleep(1);
  }
  const auto pressed = Clock::now();
  Press(frame->GetCancelButton());
  RunUntilEnded(frame);
  figures.cancelMs = Milliseconds(Clock::now() - pressed);
  fs::remove(qbx);
  return figures;
}

int Bench(const fs::path& converter, const fs::path& config) {
  fs::path folder = fs::temp_directory_path() / "run-script-bench-XXXXXX";
  std::string name = folder.string();
  if (mkdtemp(name.data()) == nullptr) return 1;
  folder = name;
  fs::create_directories(folder / "ConfigFiles");
  fs::create_directories(folder / "SVF_Demo_Files");
  fs::create_directories(folder / "QBX_Demo_Files");
  fs::copy_file(config, folder / "ConfigFiles" / "QKA502.cfg");
  WriteLargeSvf(folder / "SVF_Demo_Files" / "Interconnect.svf");
  const fs::path previous = fs::current_path();
  fs::current_path(folder);

  auto* frame = new QBXFrame("Qbxdesk V1.0 - Untitled");
  frame->SetConverterPath(converter.string());
  std::vector<Figures> runs;
  for (int i = 0; i < 3; ++i) {
    runs.push_back(Measure(frame, folder / "QBX_Demo_Files" / "Interconnect.qbx"));
  }
  frame->Destroy();
  wxTheApp->ProcessIdle();
  fs::current_path(previous);
  fs::remove_all(folder);

  const auto report = [&](const char* what, double Figures::*field) {
    double best = runs[0].*field;
    double worst = best;
    for (const Figures& f : runs) {
      best = std::min(best, f.*field);
      worst = std::max(worst, f.*field);
    }
    std::printf("%-36s best %8.1f ms   worst %8.1f ms\n", what, best, worst);
  };
  report("20 MB conversion through Run Script", &Figures::runMs);
  report("longest event-loop gap meanwhile", &Figures::longestGapMs);
  report("Cancel to the end of the run", &Figures::cancelMs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: run_script_bench QBXCONV CONFIG  (under xvfb-run -a)\n");
    return 2;
  }
  const fs::path converter = fs::absolute(argv[1]);
  const fs::path config = fs::absolute(argv[2]);
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "run_script_bench: no display; run under xvfb-run -a\n");
    return 1;
  }
  const int status = Bench(converter, config);
  wxEntryCleanup();
  return status;
}
