#pragma once

// The TAP paths an SVF reader takes: the shortest TMS path from one state to
// another, of at least one clock, where of two equally short paths the one
// with TMS 0 at the first clock where they differ wins. qbxconv moves the TAP
// along these paths for every SVF command, so comparing a program's clocks
// with them tells which SVF command gives the same clocks.
//
// The TAP facts (transitions, path table, names) come from the TAP layer,
// whose path table is checked against a brute-force search; qbxdump keeps
// only its own reading of the file format.
//
// Example:
//   shortestPath(RTI, PDR);   // "1010"
//   shortestPath(SDS, SDS);   // "0111" (a move to the state itself still clocks)
//   svfStateName(PDR);        // "DRPAUSE"

#include <string>
#include <string_view>

namespace qbxdump {

/// The state after one clock with `tms` from `state` (0-15).
int nextTapState(int state, bool tms);
/// The state reached from `state` after the clocks of `path` ('1' is TMS high).
int stateAfter(int state, std::string_view path);
/// The shortest path of one or more clocks from `from` to `to` (both 0-15).
const std::string& shortestPath(int from, int to);
/// True for the four states the TAP can stay in: TLR, RTI, PDR and PIR.
bool isStableState(int state);
/// The state's SVF name (RESET, IDLE, DRSELECT, ...); "UNKNOWN" for UNK.
std::string_view svfStateName(int state);

}  // namespace qbxdump
