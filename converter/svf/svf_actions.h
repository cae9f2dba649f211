#pragma once

// SvfActions: what the grammar does with a parsed SVF command. It keeps the
// state of one parse (the vectors of the command being read, the RUNTEST run
// and end states, the STATE and XUSER lists, the last scan length of each
// kind, the scanner's mode requests) and turns each complete command into
// exactly one TapDevice call. Everything that persists beyond that (stored
// TDI/TDO/MASK, scan end states, headers and trailers) belongs to the device.
//
// Example (what the grammar does for "SIR 8 TDI(AB);"):
//   actions.startCommand(OptionCommand::kSir);
//   actions.startOptions();
//   actions.setTdi(new BitVector(BitVector::fromHexText("AB")));
//   if (!actions.completeCommand(8)) { /* parse failed */ }

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "converter/bitvector/bit_vector.h"
#include "converter/device/tap_device.h"
#include "converter/tap/tap_state.h"

namespace converter::svf {

class SvfReader;
struct TestClock;

/// The text of an XUSER word or a label: its first 40 characters, kept inline
/// (not as std::string) in the scanner's slots.
struct SvfWord {
  static constexpr std::size_t kMaxLength = 40;
  char text[kMaxLength];
  std::uint8_t length;

  /// Keeps the first kMaxLength characters of [chars, chars + count).
  static SvfWord from(const char* chars, std::size_t count);
  std::string str() const { return std::string(text, length); }
};

/// A RUNTEST time: minimum seconds, optionally maximum seconds.
struct SvfTime {
  double minSeconds;
  double maxSeconds;
  bool hasMaximum;
  bool present;
};

/// The warning for a FREQUENCY of `hertz` when the test clock is faster
/// ("TCK A Hz Exceeds FREQUENCY B Hz (use ClockDivider D or more)", D the
/// smallest divider that would do, or "(no ClockDivider is large enough)");
/// nothing when the test clock is not faster.
std::optional<std::string> tckExceedsFrequency(const TestClock& clock, double hertz);

/// The commands that take TDI, TDO, MASK and SMASK options: the four scans,
/// then the headers and trailers.
enum class OptionCommand : std::uint8_t { kSir, kSirp, kSdr, kSdrp, kHir, kTir, kHdr, kTdr };

/// A command with options that the scanner found whole on one line, with
/// short vectors only: what the grammar would have collected for it. Each
/// vector is the last one given of its kind, as written (MASK not inverted).
struct WholeOptionCommand {
  /// The options, by their place in `vectors` and `given`.
  enum Option { kTdi, kTdo, kMask, kSmask, kOptions };

  OptionCommand command;
  std::int32_t length;
  std::array<converter::bitvector::BitVector, kOptions> vectors;
  std::array<bool, kOptions> given;
};

class SvfActions {
 public:
  /// "No state given" for the optional run and end states of RUNTEST.
  static constexpr int kNoState = -1;
  /// Most states of one STATE command and most words of one XUSER command,
  /// the same bound as the parser's stack; real files use a handful.
  static constexpr std::size_t kMaxListLength = 10000;

  /// Actions that drive `device` and report through `reader`.
  SvfActions(converter::device::TapDevice& device, SvfReader& reader);
  ~SvfActions();
  SvfActions(const SvfActions&) = delete;
  SvfActions& operator=(const SvfActions&) = delete;

  /// The reader whose line counter the scanner advances.
  SvfReader& reader() { return reader_; }

  /// Start of the file: no current vectors, no requests, run and end state Run-Test/Idle.
  void startFile();

  /// Scanner requests set by the grammar; take...() reads and clears one.
  void requestVectorMode(bool on) { vectorModeRequested_ = on; }
  void requestConditionMode(bool on) { conditionModeRequested_ = on; }
  bool takeVectorModeRequest() {
    const bool requested = vectorModeRequested_;
    vectorModeRequested_ = false;
    return requested;
  }
  bool takeConditionModeRequest() {
    const bool requested = conditionModeRequested_;
    conditionModeRequested_ = false;
    return requested;
  }

  /// A command is complete; `nothingReadAhead` when the parser has not
  /// read the token after it. Then the next token starts a command, or is
  /// the end, and the scanner may complete whole commands itself:
  /// takeBetweenCommands() reads and clears that when a token is asked for.
  void commandCompleted(bool nothingReadAhead) { betweenCommands_ = nothingReadAhead; }
  bool takeBetweenCommands() {
    const bool between = betweenCommands_;
    betweenCommands_ = false;
    return between;
  }

  /// Reports an error of the grammar at the current line.
  void report(const char* message);

  /// A heap vector holding BitVector::fromShortHex(digits, count), for the
  /// parser's value stack; it reuses a vector released by an earlier command
  /// when there is one, since a file of short scans would otherwise allocate
  /// and free one per option.
  converter::bitvector::BitVector* adoptShortHex(const char* digits, std::size_t count);
  /// The same for BitVector::fromHexDigits(digits), decoded into the reused
  /// vector's own array when it has room; null when there are too many
  /// digits for a vector.
  converter::bitvector::BitVector* adoptHexDigits(converter::bitvector::HexDigitBuffer& digits);

  /// A command with options begins: what follows, up to the next command
  /// with options, belongs to `command`.
  void startCommand(OptionCommand command) { command_ = command; }
  /// Start of an option list: releases any vectors left from before.
  void startOptions();
  /// Options of scans, headers and trailers; each takes ownership of `vector`.
  void setTdi(converter::bitvector::BitVector* vector);
  void setTdo(converter::bitvector::BitVector* vector);
  void setMask(converter::bitvector::BitVector* vector);
  void setSmask(converter::bitvector::BitVector* vector);
  /// An option list failed: its vectors are dropped, and "Invalid syntax in"
  /// the current command is reported.
  void optionsFailed();
  /// The current command's arguments failed: "Invalid arguments in" it.
  void reportInvalidArguments();

  /// The current command, `length` bits (not 0), with the options collected:
  /// a scan goes to shiftRegister(), a header or trailer with a TDI to
  /// setHeaderTrailer(). Returns false, after reporting, when the command has
  /// no TDI and the last command of its kind had another length; the device
  /// is not called then.
  bool completeCommand(std::int32_t length);
  /// HIR 0, TIR 0, HDR 0, TDR 0 (the current command): switches that header
  /// or trailer off.
  void emptyHeaderTrailer();
  /// The same for a command the scanner found whole, which becomes the
  /// current command; its vectors are used (and changed) in place.
  bool completeWhole(WholeOptionCommand& whole);

  /// ENDIR / ENDDR.
  void endState(int state, converter::device::TapRegister reg);
  /// Keeps the time of the RUNTEST being parsed (one command has one) for
  /// the parser, which passes values by pointer.
  const SvfTime* keepTime(const SvfTime& time) {
    time_ = time;
    return &time_;
  }
  /// RUNTEST; `runState` and `endState` may be kNoState (the last ones are used).
  void runTest(int runState, converter::device::TapSignal clock, std::int32_t count,
               const SvfTime& time, int endState);
  /// STATE: the list restarts, collects states, and goes to the device at ";".
  /// addState() returns false, after reporting, when the list is full.
  void startStateList();
  bool addState(int state);
  void goToStates();
  /// TRST.
  void setTrst(converter::device::SignalMode mode);
  /// XUSER: the words after the name are collected, then handed over.
  /// addUserArgument() returns false, after reporting, when the list is full.
  void startUserArguments();
  bool addUserArgument(const SvfWord& word);
  void userExec(const SvfWord& name);
  /// HALT.
  void halt();
  /// FREQUENCY of `hertz`: accepted, ignored, and reported as a warning;
  /// a second warning when the test clock is faster.
  void frequency(double hertz);
  /// PIO: accepted, ignored, and reported as a warning.
  void pio();

 private:
  // The commands whose last length decides whether a command may omit TDI:
  // the IR scans, the DR scans, and each header and trailer.
  static constexpr std::size_t kLengthKinds = 6;

  // A command's vectors as they reach the device (MASK inverted), each null
  // when not given.
  struct OptionVectors {
    converter::bitvector::BitVector* tdi;
    converter::bitvector::BitVector* tdo;
    converter::bitvector::BitVector* mask;
    converter::bitvector::BitVector* smask;
  };

  bool complete(std::uint32_t length, const OptionVectors& vectors);
  bool tdiMissingAtNewLength(std::size_t lengthKind, std::uint32_t length, bool hasTdi);
  void warnAboutDataBeyond(std::uint32_t length, const OptionVectors& vectors);
  [[gnu::cold]] void warnDataBeyond(const char* option);
  bool listFull(std::size_t length);
  void releaseVectors();
  void recycle(std::unique_ptr<converter::bitvector::BitVector>& vector);

  converter::device::TapDevice& device_;
  SvfReader& reader_;
  OptionCommand command_ = OptionCommand::kSir;
  bool vectorModeRequested_ = false;
  bool conditionModeRequested_ = false;
  bool betweenCommands_ = false;
  std::unique_ptr<converter::bitvector::BitVector> tdi_;
  std::unique_ptr<converter::bitvector::BitVector> tdo_;
  std::unique_ptr<converter::bitvector::BitVector> mask_;
  // Kept as written, only to check its length: the controller has no mask
  // for the data it shifts in.
  std::unique_ptr<converter::bitvector::BitVector> smask_;
  // Released vectors, ready for adoptShortHex() and adoptHexDigits(); at most
  // kSpareVectors. They keep an array in memory for the next long scan, but
  // no file.
  static constexpr std::size_t kSpareVectors = 8;
  std::vector<std::unique_ptr<converter::bitvector::BitVector>> spares_;
  converter::tap::TapState lastRunState_ = converter::tap::RTI;
  converter::tap::TapState lastEndState_ = converter::tap::RTI;
  std::vector<converter::tap::TapState> states_;
  std::vector<std::string> userArguments_;
  std::array<std::uint32_t, kLengthKinds> lastLength_{};
  SvfTime time_{};
  const converter::bitvector::BitVector emptyPattern_;
};

}  // namespace converter::svf
