#pragma once

// The IEEE 1149.1 TAP controller as two constant tables: the transition
// function, and for every pair of states the shortest TMS path between them.
//
// Example:
//   TapPath path = tapPath(RTI, PDR);   // 4 clocks, TMS 1, 0, 1, 0 from bit 0
//   TapState next = nextTapState(RTI, true);   // SDS
//
// The path table is worked out by the compiler from the transition table, so
// the two can never disagree. Every entry, the one from a state to itself
// included, clocks at least once; of all shortest paths it holds the one with
// TMS 0 at the first clock where two candidates differ. That rule decides
// exactly two entries (SDS to SDS and E1D to E1D); all others are unique.

#include <array>
#include <cstdint>

#include "converter/tap/tap_state.h"

namespace converter::tap {

/// One row of the state table: the state, its successors for TMS 0 and TMS 1,
/// and 1 when the TAP can stay in the state.
struct TapStateRow {
  int state;
  int next0;
  int next1;
  int stable;
};

/// The transition function, indexed by state code.
inline constexpr std::array<TapStateRow, kTapStateCount> kTapStateTable = {{
    {TLR, RTI, TLR, 1},
    {RTI, RTI, SDS, 1},
    {SDS, CDR, SIS, 0},
    {CDR, SDR, E1D, 0},
    {SDR, SDR, E1D, 0},
    {E1D, PDR, UDR, 0},
    {PDR, PDR, E2D, 1},
    {E2D, SDR, UDR, 0},
    {UDR, RTI, SDS, 0},
    {SIS, CIR, TLR, 0},
    {CIR, SIR, E1I, 0},
    {SIR, SIR, E1I, 0},
    {E1I, PIR, UIR, 0},
    {PIR, PIR, E2I, 1},
    {E2I, SIR, UIR, 0},
    {UIR, RTI, SDS, 0},
}};

/// The state reached from `from` by one clock with `tms`; UNK stays UNK.
constexpr TapState nextTapState(TapState from, bool tms) {
  if (!isTapState(from)) return UNK;
  const TapStateRow& row = kTapStateTable[from];
  return static_cast<TapState>(tms ? row.next1 : row.next0);
}

/// True for the four states the TAP can stay in (TLR, RTI, PDR, PIR).
constexpr bool isStableTapState(TapState state) {
  return isTapState(state) && kTapStateTable[state].stable != 0;
}

/// One entry of the path table, 4 bytes: clock count, a zero byte and the TMS
/// values to clock, the first clock in bit 0.
struct TapPath {
  std::uint8_t clocks;
  std::uint8_t zero;
  std::uint16_t tms;

  /// The TMS value of clock `i` (0 = first).
  constexpr bool tmsAt(int i) const { return ((tms >> i) & 1U) != 0; }
};
static_assert(sizeof(TapPath) == 1 + 1 + 2, "path table entries are 4 bytes");

using TapPathTable = std::array<std::array<TapPath, kTapStateCount>, kTapStateCount>;

namespace detail {

using DistanceTable = std::array<std::array<int, kTapStateCount>, kTapStateCount>;

// Fewest clocks from each state to each state, zero from a state to itself.
constexpr DistanceTable tapDistances() {
  DistanceTable distance{};
  for (int from = 0; from < kTapStateCount; ++from) {
    for (int to = 0; to < kTapStateCount; ++to) distance[from][to] = -1;
    std::array<int, kTapStateCount> queue{};
    int head = 0;
    int tail = 0;
    distance[from][from] = 0;
    queue[tail++] = from;
    while (head < tail) {
      const int state = queue[head++];
      for (int tms = 0; tms < 2; ++tms) {
        const int next = tms != 0 ? kTapStateTable[state].next1 : kTapStateTable[state].next0;
        if (distance[from][next] < 0) {
          distance[from][next] = distance[from][state] + 1;
          queue[tail++] = next;
        }
      }
    }
  }
  return distance;
}

// The shortest path of at least one clock; where two shortest paths part,
// the one clocking TMS 0 there. After the first clock every state on a
// shortest path is itself on a shortest path to the target, so taking TMS 0
// whenever it still reaches the target in the remaining clocks is enough.
constexpr TapPathTable buildTapPathTable() {
  const DistanceTable distance = tapDistances();
  TapPathTable table{};
  for (int from = 0; from < kTapStateCount; ++from) {
    for (int to = 0; to < kTapStateCount; ++to) {
      const int via0 = distance[kTapStateTable[from].next0][to];
      const int via1 = distance[kTapStateTable[from].next1][to];
      int remaining = 1 + (via0 <= via1 ? via0 : via1);
      TapPath path{static_cast<std::uint8_t>(remaining), 0, 0};
      int state = from;
      for (int clock = 0; remaining > 0; ++clock, --remaining) {
        const int next0 = kTapStateTable[state].next0;
        if (distance[next0][to] == remaining - 1) {
          state = next0;
        } else {
          path.tms = static_cast<std::uint16_t>(path.tms | (1U << clock));
          state = kTapStateTable[state].next1;
        }
      }
      table[from][to] = path;
    }
  }
  return table;
}

}  // namespace detail

/// The shortest-path table, indexed by (from, to).
inline constexpr TapPathTable kTapPathTable = detail::buildTapPathTable();

/// The path-table entry from `from` to `to`; both must be codes 0 to 15.
constexpr TapPath tapPath(TapState from, TapState to) { return kTapPathTable[from][to]; }

// The two entries the tie rule decides, and the longest entries.
static_assert(tapPath(SDS, SDS).clocks == 4 && tapPath(SDS, SDS).tms == 0b1110,
              "SDS to SDS goes through CDR, E1D, UDR");
static_assert(tapPath(E1D, E1D).clocks == 4 && tapPath(E1D, E1D).tms == 0b1010,
              "E1D to E1D goes through PDR, E2D, SDR");
static_assert(tapPath(CDR, E2I).clocks == 8 && tapPath(SDR, E2I).clocks == 8 &&
                  tapPath(PDR, E2I).clocks == 8,
              "the longest paths have 8 clocks");

}  // namespace converter::tap
