#include "qbxdump/tap_paths.h"

#include <array>
#include <deque>
#include <utility>

#include "converter/device/tap_state.h"
#include "qbxdump/tap_walker.h"

namespace qbxdump {
namespace {

namespace state = converter::device;
constexpr int kStates = state::kTapStateCount;

using PathTable = std::array<std::array<std::string, kStates>, kStates>;

// Breadth-first from each state's two successors, TMS 0 first: within one
// length the paths come out in order, so the first to reach a state is the
// shortest with 0 at the first clock where two candidates differ.
PathTable buildPaths() {
  PathTable table;
  for (int from = 0; from < kStates; ++from) {
    std::array<bool, kStates> reached{};
    std::deque<std::pair<int, std::string>> queue;
    queue.emplace_back(nextTapState(from, false), "0");
    queue.emplace_back(nextTapState(from, true), "1");
    while (!queue.empty()) {
      auto [at, path] = std::move(queue.front());
      queue.pop_front();
      if (reached[at]) continue;
      reached[at] = true;
      table[from][at] = path;
      queue.emplace_back(nextTapState(at, false), path + '0');
      queue.emplace_back(nextTapState(at, true), path + '1');
    }
  }
  return table;
}

}  // namespace

int nextTapState(int s, bool tms) {
  TapWalker walker(s);
  walker.clock(tms);
  return walker.state();
}

int stateAfter(int s, std::string_view path) {
  TapWalker walker(s);
  walker.clockPath(path);
  return walker.state();
}

const std::string& shortestPath(int from, int to) {
  static const PathTable table = buildPaths();
  return table[from][to];
}

bool isStableState(int s) {
  return s == state::TLR || s == state::RTI || s == state::PDR || s == state::PIR;
}

std::string_view svfStateName(int s) {
  constexpr std::array<std::string_view, kStates> names = {
      "RESET",    "IDLE",     "DRSELECT", "DRCAPTURE", "DRSHIFT",  "DREXIT1",
      "DRPAUSE",  "DREXIT2",  "DRUPDATE", "IRSELECT",  "IRCAPTURE", "IRSHIFT",
      "IREXIT1",  "IRPAUSE",  "IREXIT2",  "IRUPDATE"};
  return state::isTapState(s) ? names[static_cast<std::size_t>(s)] : std::string_view("UNKNOWN");
}

}  // namespace qbxdump
