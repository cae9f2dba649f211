// How long the Program page takes to open a large program and to show its
// last row, and the most memory that took. The workbench tests open a
// program of a million records and scroll to its end; the times a program of
// hundreds of megabytes takes are measured here, where a busy machine cannot
// fail a test.
//
//   cmake --build build --target program_page_bench
//   xvfb-run -a build/workbench/program_page_bench PROGRAM.qbx
//
// Prints: the time OpenProgram took (the page shows the program from then
// on), the time until the last row shows in the listing, the longest the
// event loop went without turning meanwhile, and the peak resident memory.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/utils.h>

#include "workbench/programview/program_page.h"

namespace {

using Clock = std::chrono::steady_clock;
using workbench::programview::ProgramList;
using workbench::programview::ProgramPage;
using workbench::programview::ProgramRows;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

int Measure(const std::string& path) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1000, 700));
  auto* page = new ProgramPage(frame);
  frame->Show();
  wxYield();
  const Clock::time_point start = Clock::now();
  if (!page->OpenProgram(path, std::nullopt)) return 1;
  const Clock::time_point opened = Clock::now();
  ProgramList* list = page->GetList();
  const long last = list->GetItemCount() - 1;
  list->EnsureVisible(last);
  Clock::duration longest{};
  Clock::time_point turn = Clock::now();
  // The listing asks for the last row again as the walk gets there.
  while (list->GetItemText(last, ProgramRows::kOperation) == ProgramList::kPending) {
    wxYield();
    wxMilliSleep(2);
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, now - turn);
    turn = now;
  }
  const Clock::time_point shown = Clock::now();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("rows %ld\nopen %.1f ms\nlast row shown %.1f ms\nlongest loop gap %.1f ms\n"
              "peak memory %.1f MB\n",
              last + 1, Milliseconds(opened - start), Milliseconds(shown - start),
              Milliseconds(longest), usage.ru_maxrss / 1024.0);
  frame->Destroy();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: program_page_bench PROGRAM.qbx\n");
    return 2;
  }
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "program_page_bench: no display; run under xvfb-run -a\n");
    return 1;
  }
  const int status = Measure(argv[1]);
  wxEntryCleanup();
  return status;
}
