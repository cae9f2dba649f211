#include "converter/svf/svf_actions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "converter/bitvector/hex_digit_buffer.h"
#include "converter/config/qk502_keys.h"
#include "converter/svf/svf_messages.h"
#include "converter/svf/svf_reader.h"

namespace converter::svf {

using converter::bitvector::BitVector;
using converter::bitvector::HexDigitBuffer;
using converter::tap::HeaderTrailerKind;
using converter::device::SignalMode;
using converter::device::StateTiming;
using converter::device::TapRegister;
using converter::device::TapSignal;
using converter::tap::TapState;

namespace {

// What each command with options does, and the messages about it.
struct OptionCommandTraits {
  bool scan;                     // a scan, else a header or trailer
  TapRegister reg;               // the scan's register
  bool pause;                    // the scan ends in Pause-IR or Pause-DR
  HeaderTrailerKind kind;        // the header or trailer
  std::size_t lengthKind;        // commands of one length kind share the last length
  const char* invalidSyntax;     // an option failed
  const char* invalidArguments;  // the arguments failed
};

constexpr OptionCommandTraits kOptionCommands[] = {
    {true, TapRegister::IR, false, {}, 0, messages::kInvalidSyntaxSir, messages::kInvalidArgumentsSir},
    {true, TapRegister::IR, true, {}, 0, messages::kInvalidSyntaxSirp, messages::kInvalidArgumentsSirp},
    {true, TapRegister::DR, false, {}, 1, messages::kInvalidSyntaxSdr, messages::kInvalidArgumentsSdr},
    {true, TapRegister::DR, true, {}, 1, messages::kInvalidSyntaxSdrp, messages::kInvalidArgumentsSdrp},
    {false, {}, false, HeaderTrailerKind::IRHeader, 2, messages::kInvalidSyntaxHir, messages::kInvalidArgumentsHir},
    {false, {}, false, HeaderTrailerKind::IRTrailer, 3, messages::kInvalidSyntaxTir, messages::kInvalidArgumentsTir},
    {false, {}, false, HeaderTrailerKind::DRHeader, 4, messages::kInvalidSyntaxHdr, messages::kInvalidArgumentsHdr},
    {false, {}, false, HeaderTrailerKind::DRTrailer, 5, messages::kInvalidSyntaxTdr, messages::kInvalidArgumentsTdr},
};

const OptionCommandTraits& traitsOf(OptionCommand command) {
  return kOptionCommands[static_cast<std::size_t>(command)];
}

// A frequency as the messages print it: whole hertz, or %g below 1 Hz.
std::string hertzText(double hertz) {
  char text[64];
  std::snprintf(text, sizeof text, hertz < 1.0 ? "%g" : "%.0f", hertz);
  return text;
}

}  // namespace

std::optional<std::string> tckExceedsFrequency(const TestClock& clock, double hertz) {
  if (!(clock.tckHertz > hertz)) return std::nullopt;
  std::string message =
      messages::kTck + hertzText(clock.tckHertz) + messages::kExceedsFrequency + hertzText(hertz);
  // The dividers the controller has, smallest first.
  for (const std::int32_t divider : converter::config::qk502Key(converter::config::QK502Key::kClockDivider).numbers) {
    if (clock.controllerHertz / divider <= hertz) {
      return message + messages::kUseClockDivider + std::to_string(divider) + messages::kOrMore;
    }
  }
  return message + messages::kNoDividerLargeEnough;
}

SvfWord SvfWord::from(const char* chars, std::size_t count) {
  SvfWord word;
  word.length = static_cast<std::uint8_t>(std::min(count, kMaxLength));
  std::memcpy(word.text, chars, word.length);
  return word;
}

SvfActions::SvfActions(converter::device::TapDevice& device, SvfReader& reader)
    : device_(device), reader_(reader), emptyPattern_(0, false) {
  spares_.reserve(kSpareVectors);
}

SvfActions::~SvfActions() = default;

void SvfActions::startFile() {
  releaseVectors();
  vectorModeRequested_ = false;
  conditionModeRequested_ = false;
  lastRunState_ = converter::tap::RTI;
  lastEndState_ = converter::tap::RTI;
}

void SvfActions::report(const char* message) { reader_.error(message); }

void SvfActions::startOptions() { releaseVectors(); }

void SvfActions::setTdi(BitVector* vector) { tdi_.reset(vector); }

void SvfActions::setTdo(BitVector* vector) { tdo_.reset(vector); }

// A MASK bit of 1 means "compare" in SVF; the device wants 1 for "don't care",
// and inverting the fill bit too makes bits added by a later resize "don't care".
void SvfActions::setMask(BitVector* vector) {
  mask_.reset(vector);
  mask_->invert();
}

void SvfActions::setSmask(BitVector* vector) { smask_.reset(vector); }

void SvfActions::optionsFailed() {
  releaseVectors();
  reader_.error(traitsOf(command_).invalidSyntax);
}

void SvfActions::reportInvalidArguments() { reader_.error(traitsOf(command_).invalidArguments); }

// A command without TDI shifts the device's stored TDI again, which only makes
// sense when it has the length of the last command of the same kind; at another
// length the stored bits would be cut or padded silently.
bool SvfActions::tdiMissingAtNewLength(std::size_t lengthKind, std::uint32_t length, bool hasTdi) {
  if (hasTdi || lastLength_[lengthKind] == length) return false;
  reader_.error(messages::kTdiRequired);
  return true;
}

bool SvfActions::completeCommand(std::int32_t length) {
  const bool completed = complete(static_cast<std::uint32_t>(length), {tdi_.get(), tdo_.get(), mask_.get(), smask_.get()});
  releaseVectors();
  return completed;
}

bool SvfActions::completeWhole(WholeOptionCommand& whole) {
  using Whole = WholeOptionCommand;
  // It comes between two commands, where no option list is open, and its
  // vectors are its own: the current vectors have nothing to release.
  startCommand(whole.command);
  auto given = [&](Whole::Option option) { return whole.given[option] ? &whole.vectors[option] : nullptr; };
  const OptionVectors vectors{given(Whole::kTdi), given(Whole::kTdo), given(Whole::kMask), given(Whole::kSmask)};
  if (vectors.mask) vectors.mask->invert();
  return complete(static_cast<std::uint32_t>(whole.length), vectors);
}

// Surplus high bits are dropped without a message when the vectors take the
// command's length; missing ones take the fill bit (0 for TDI and TDO,
// "don't care" for the inverted MASK). SMASK goes no further than the check
// above: the controller has no mask for the data it shifts in.
bool SvfActions::complete(std::uint32_t length, const OptionVectors& vectors) {
  const OptionCommandTraits& traits = traitsOf(command_);
  // Looking for bits beyond the length costs a pass over every vector.
  if (!reader_.warningsQuiet()) warnAboutDataBeyond(length, vectors);
  if (tdiMissingAtNewLength(traits.lengthKind, length, vectors.tdi != nullptr)) return false;
  // Without TDI the other options of a header or trailer have nothing to act
  // on: no call.
  if (traits.scan || vectors.tdi) {
    if (vectors.tdi) vectors.tdi->resize(length);
    if (vectors.tdo) vectors.tdo->resize(length);
    if (vectors.mask) vectors.mask->resize(length);
  }
  if (traits.scan) {
    device_.shiftRegister(traits.reg, vectors.tdi, vectors.tdo, vectors.mask, traits.pause);
  } else if (vectors.tdi) {
    device_.setHeaderTrailer(*vectors.tdi, traits.kind);
  }
  lastLength_[traits.lengthKind] = length;
  return true;
}

void SvfActions::emptyHeaderTrailer() {
  const OptionCommandTraits& traits = traitsOf(command_);
  device_.setHeaderTrailer(emptyPattern_, traits.kind);
  lastLength_[traits.lengthKind] = 0;
}

void SvfActions::endState(int state, TapRegister reg) {
  device_.setEndState(static_cast<TapState>(state), reg);
}

// A run state given in RUNTEST is also where the TAP stays afterwards unless an
// ENDSTATE says otherwise; both are remembered for the next RUNTEST.
void SvfActions::runTest(int runState, TapSignal clock, std::int32_t count, const SvfTime& time,
                         int endState) {
  if (runState != kNoState) {
    lastRunState_ = static_cast<TapState>(runState);
    lastEndState_ = lastRunState_;
  }
  if (endState != kNoState) lastEndState_ = static_cast<TapState>(endState);
  const auto clocks = static_cast<std::uint32_t>(count);
  if (time.present && time.hasMaximum) {
    device_.runTestMinMaxTime(lastRunState_, lastEndState_, clock, clocks, time.minSeconds,
                              time.maxSeconds);
  } else if (time.present) {
    device_.runTestMinTime(lastRunState_, lastEndState_, clock, clocks, time.minSeconds);
  } else {
    device_.runTest(lastRunState_, lastEndState_, clock, clocks);
  }
}

void SvfActions::startStateList() { states_.clear(); }

bool SvfActions::addState(int state) {
  if (listFull(states_.size())) return false;
  states_.push_back(static_cast<TapState>(state));
  return true;
}

void SvfActions::goToStates() { device_.goToStates(states_, StateTiming::Immediate); }

void SvfActions::setTrst(SignalMode mode) { device_.setSignal(TapSignal::TRST, mode); }

void SvfActions::startUserArguments() { userArguments_.clear(); }

bool SvfActions::addUserArgument(const SvfWord& word) {
  if (listFull(userArguments_.size())) return false;
  userArguments_.push_back(word.str());
  return true;
}

void SvfActions::userExec(const SvfWord& name) { device_.userExec(name.str(), userArguments_); }

void SvfActions::halt() { device_.halt(); }

void SvfActions::frequency(double hertz) {
  reader_.warning(messages::kFrequencyNotSupported);
  if (const std::optional<TestClock>& clock = reader_.testClock()) {
    if (const std::optional<std::string> warning = tckExceedsFrequency(*clock, hertz)) reader_.warning(*warning);
  }
}

void SvfActions::pio() { reader_.warning(messages::kPioNotSupported); }

// Surplus high bits are dropped when the vectors take the command's length;
// bits the file wrote there are a mistake in the file, which is named.
void SvfActions::warnAboutDataBeyond(std::uint32_t length, const OptionVectors& vectors) {
  // A mask is kept with every bit complemented: its 1s are 0s here.
  if (vectors.tdi && vectors.tdi->anyBitFrom(length, true)) warnDataBeyond("TDI");
  if (vectors.tdo && vectors.tdo->anyBitFrom(length, true)) warnDataBeyond("TDO");
  if (vectors.mask && vectors.mask->anyBitFrom(length, false)) warnDataBeyond("MASK");
  if (vectors.smask && vectors.smask->anyBitFrom(length, true)) warnDataBeyond("SMASK");
}

void SvfActions::warnDataBeyond(const char* option) {
  reader_.warning(std::string(option) + messages::kDataExceedsLength);
}

// A list is kept whole until its command ends, so its length is bounded like
// the parse stack: a gigantic STATE or XUSER line ends the parse instead of
// taking memory without limit.
bool SvfActions::listFull(std::size_t length) {
  if (length < kMaxListLength) return false;
  reader_.error(messages::kMemoryExhausted);
  return true;
}

void SvfActions::releaseVectors() {
  recycle(tdi_);
  recycle(tdo_);
  recycle(mask_);
  recycle(smask_);
}

void SvfActions::recycle(std::unique_ptr<BitVector>& vector) {
  if (!vector) return;
  if (spares_.size() < kSpareVectors) {
    // A file goes now, not at reuse; an array in memory (at most
    // kMaxMemoryBytes) stays for the next long scan to fill.
    if (vector->isFileBacked()) vector->clear();
    spares_.push_back(std::move(vector));
  }
  vector.reset();
}

BitVector* SvfActions::adoptShortHex(const char* digits, std::size_t count) {
  if (spares_.empty()) return new BitVector(BitVector::fromShortHex(digits, count));
  BitVector* spare = spares_.back().release();
  spares_.pop_back();
  spare->assignShortHex(digits, count);
  return spare;
}

BitVector* SvfActions::adoptHexDigits(HexDigitBuffer& digits) {
  std::unique_ptr<BitVector> spare;
  if (spares_.empty()) {
    spare = std::make_unique<BitVector>();
  } else {
    spare = std::move(spares_.back());
    spares_.pop_back();
  }
  if (!spare->assignHexDigits(digits)) {
    recycle(spare);
    return nullptr;
  }
  return spare.release();
}

}  // namespace converter::svf
