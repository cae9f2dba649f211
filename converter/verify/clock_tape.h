#pragma once

// ClockTape: the clocks an SVF file asks for, recorded span by span while
// the file is converted, and played back against the program afterwards.
// One parse of the SVF then serves both the conversion and the check: read
// a second time, the SVF of a million short commands costs a third of the
// check, and a 10^9-bit vector is decoded and stored all over again.
//
// The tape lies in an anonymous temporary file, so memory stays the same for
// any file. A short span whose signals are all patterns (a short scan with
// its paths, a state move) takes a few bytes a signal. A long scan's data
// that the converter already keeps in a temporary file of its own is not
// copied: the tape holds the vector (a copy of a vector in a file shares its
// words until one of them changes) and plays its bits from there. Other data
// goes on the tape, one bit a clock.
//
// A tape that cannot hold a span (no temporary file, a failed write, a span
// of data longer than a QBX field) stops recording; the caller then reads the
// SVF again, as a check without a tape does.
//
// Example:
//   ClockTape tape;
//   SvfClockDevice device(tape, settings);   // driven while the SVF is converted
//   ...
//   tape.close(reader.line(), device.uncomparedScans());
//   if (tape.complete()) tape.play(comparer);

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "converter/bitvector/bit_vector.h"
#include "qbx/clock_span.h"

namespace converter::verify {

class ClockTape : public qbx::ClockSink {
 public:
  /// Vectors in files the tape holds at most; the data of any further one is
  /// copied onto the tape. Each holds a file open, and a process has a
  /// limited number of those.
  static constexpr std::size_t kMaxHeldVectors = 64;

  /// A tape in a new anonymous temporary file that holds at most
  /// `maxHeldVectors` vectors; recording() is false when no file can be made.
  explicit ClockTape(std::size_t maxHeldVectors = kMaxHeldVectors);
  ~ClockTape() override;
  ClockTape(const ClockTape&) = delete;
  ClockTape& operator=(const ClockTape&) = delete;

  /// Records `span`; a tape that cannot stops recording. Never throws.
  void take(const qbx::ClockSpan& span) override;
  /// True while every span so far is on the tape and it is not closed.
  bool recording() const { return fd_ >= 0 && !abandoned_ && !closed_; }
  /// Stops recording for good: the tape will not be played.
  void abandon() { abandoned_ = true; }
  /// The expected clocks end here: at origin `endOrigin`, with
  /// `uncomparedScans` scans whose TDO the settings leave uncompared.
  void close(std::uint64_t endOrigin, std::uint64_t uncomparedScans);
  /// Closed with every span on it: play() gives the whole stream.
  bool complete() const { return closed_ && !abandoned_ && fd_ >= 0; }

  std::uint64_t endOrigin() const { return endOrigin_; }
  std::uint64_t uncomparedScans() const { return uncomparedScans_; }
  /// Vectors the tape holds instead of their data.
  std::size_t heldVectors() const { return vectors_.size(); }
  /// Gives the recorded spans to `sink` in order; complete() must hold.
  /// Exceptions from the sink pass through.
  void play(qbx::ClockSink& sink) const;

 private:
  void record(const qbx::ClockSpan& span);
  void recordShort(const qbx::ClockSpan& span);
  void recordLong(const qbx::ClockSpan& span);
  void recordBits(const qbx::SignalBits& signal, std::uint64_t count);
  void recordWords(const std::uint32_t* words, std::uint64_t count);
  // The index of the held vector that `signal` reads, when it reads one in a
  // file and the tape may hold it (then it does).
  std::optional<std::uint64_t> holdVector(const qbx::SignalBits& signal);
  // Makes room for `bytes` more (at most kBufferBytes), writing out what is held.
  void reserve(std::size_t bytes);
  void flush();

  int fd_ = -1;
  bool abandoned_ = false;
  bool closed_ = false;
  std::vector<std::uint8_t> buffer_;
  std::size_t held_ = 0;          // bytes in buffer_ not yet written
  std::uint64_t written_ = 0;     // bytes in the file
  std::uint64_t lastOrigin_ = 0;  // the origin of the last span recorded
  std::uint64_t endOrigin_ = 0;
  std::uint64_t uncomparedScans_ = 0;
  std::size_t maxHeldVectors_;
  std::vector<converter::bitvector::BitVector> vectors_;  // held instead of their data
};

}  // namespace converter::verify
