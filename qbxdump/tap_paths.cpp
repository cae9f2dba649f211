/*
 * Gives qbxdump int-based access to the TAP layer's transitions, stability test and SVF names.
 * shortestPath turns each of the layer's TapPath entries into '0'/'1' text, first clock first. It
 * builds the full table once, on first use, and returns references into it.
 */
#include "qbxdump/tap_paths.h"

#include <array>

#include "converter/tap/tap_state.h"
#include "converter/tap/tap_state_table.h"
#include "qbx/tap_walker.h"

namespace qbxdump {

using namespace qbx;
namespace {

namespace state = converter::tap;
constexpr int kStates = state::kTapStateCount;

using PathTable = std::array<std::array<std::string, kStates>, kStates>;

// The shortest paths as '0'/'1' text, first clock first.
PathTable buildPaths() {
  PathTable table;
  for (int from = 0; from < kStates; ++from) {
    for (int to = 0; to < kStates; ++to) {
      const state::TapPath path = state::tapPath(static_cast<state::TapState>(from), static_cast<state::TapState>(to));
      // Each clock's TMS bit becomes one character, so a path of n clocks is n characters long.
      for (int clock = 0; clock < path.clocks; ++clock) table[from][to] += path.tmsAt(clock) ? '1' : '0';
    }
  }
  return table;
}

}  // namespace

int nextTapState(int s, bool tms) { return state::nextTapState(static_cast<state::TapState>(s), tms); }

int stateAfter(int s, std::string_view path) {
  TapWalker walker(s);
  walker.clockPath(path);
  return walker.state();
}

const std::string& shortestPath(int from, int to) {
  // A function-local static, so the table is built on the first call and shared by every later
  // one.
  static const PathTable table = buildPaths();
  return table[from][to];
}

bool isStableState(int s) { return state::isStableTapState(static_cast<state::TapState>(s)); }

std::string_view svfStateName(int s) {
  // Values that are not TAP states, UNK among them, give "UNKNOWN".
  return state::isTapState(s) ? state::tapStateSvfName(s) : std::string_view("UNKNOWN");
}

}  // namespace qbxdump
