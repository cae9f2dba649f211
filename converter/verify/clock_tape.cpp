#include "converter/verify/clock_tape.h"

#include <unistd.h>

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include "converter/bitvector/temp_file.h"
#include "converter/verify/vector_bits.h"
#include "qbx/byte_window.h"
#include "qbx/field_bits.h"
#include "qbx/file_byte_source.h"

namespace converter::verify {
namespace {

using converter::bitvector::BitVector;
using qbx::ClockSpan;
using qbx::SignalBits;

// Records, numbers in the machine's byte order (a tape is read back by the
// process that wrote it):
// - kShort: count (1 byte, 1 to 64), the origin less the last one (2 bytes),
//   then TMS, TDI, TDO and MASK, the low count bits of their patterns in
//   (count + 7) / 8 bytes each;
// - kClocks: count (8 bytes), origin (8), then for each signal a form byte
//   and two 8-byte numbers: kPattern (the pattern, 0), kBits (0, 0: its bits
//   follow the forms, 32-bit words, bit 0 first, one signal after the
//   other), kVector or kVectorInverted (the index of a held vector, the
//   first bit of it the span reads);
// - kTrst: the level (1 byte), origin (8).
// The file ends with kPadding bytes after the last record, so that a short
// record's signals are read a whole word at a time.
constexpr std::uint8_t kClocks = 0;
constexpr std::uint8_t kTrst = 1;
constexpr std::uint8_t kShort = 2;
constexpr std::uint8_t kPattern = 0;
constexpr std::uint8_t kBits = 1;
constexpr std::uint8_t kVector = 2;
constexpr std::uint8_t kVectorInverted = 3;

constexpr std::size_t kSignals = 4;
constexpr std::size_t kShortHead = 4;
constexpr std::size_t kFormBytes = 17;
constexpr std::size_t kClocksHead = 1 + 8 + 8 + kSignals * kFormBytes;
constexpr std::size_t kTrstBytes = 1 + 1 + 8;
constexpr std::size_t kPadding = 8;
constexpr std::size_t kShortMax = kShortHead + kSignals * 8 + kPadding;
constexpr std::size_t kBufferBytes = 64 * 1024;

constexpr std::uint64_t kLongestOriginStep = std::numeric_limits<std::uint16_t>::max();

constexpr qbx::ByteOrder kNativeOrder =
    std::endian::native == std::endian::little ? qbx::ByteOrder::LittleEndian : qbx::ByteOrder::BigEndian;

std::array<const SignalBits*, kSignals> signalsOf(const ClockSpan& span) {
  return {&span.tms, &span.tdi, &span.tdo, &span.mask};
}

std::array<SignalBits*, kSignals> signalsOf(ClockSpan& span) {
  return {&span.tms, &span.tdi, &span.tdo, &span.mask};
}

// The low `count` bits of a word (count 0 to 64).
std::uint64_t lowMask(std::uint64_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

template <typename T>
void put(std::uint8_t* out, T value) {
  std::memcpy(out, &value, sizeof value);
}

template <typename T>
T get(const std::uint8_t* in) {
  T value;
  std::memcpy(&value, in, sizeof value);
  return value;
}

std::uint64_t wordsOf(std::uint64_t bits) { return (bits + 31) / 32; }

// Reads a tape's records back into spans, one at a time.
class TapePlayer {
 public:
  // The records of `source` up to `end`; `held` the vectors the tape holds.
  TapePlayer(const qbx::FileByteSource& source, std::uint64_t end, const std::vector<BitVector>& held)
      : window_(source),
        fields_{qbx::FieldBits(source, kNativeOrder), qbx::FieldBits(source, kNativeOrder),
                qbx::FieldBits(source, kNativeOrder), qbx::FieldBits(source, kNativeOrder)},
        end_(end),
        held_(held) {}

  // The next span, valid until the next call; null after the last.
  const ClockSpan* next() {
    if (at_ >= end_) return nullptr;
    const std::uint64_t left = end_ - at_;
    switch (*window_.bytes(at_, 1)) {
      case kShort: readShort(left); break;
      case kTrst: readTrst(left); break;
      case kClocks: readClocks(left); break;
      default: throw damaged();
    }
    return &span_;
  }

 private:
  static std::runtime_error damaged() { return std::runtime_error("the clock tape's temporary file is damaged"); }

  void readShort(std::uint64_t left) {
    // The padding lets every signal be read as a whole word.
    const std::uint8_t* in = window_.bytes(at_, std::min<std::uint64_t>(kShortMax, left + kPadding));
    const std::uint64_t count = in[1];
    const auto bytes = static_cast<std::size_t>((count + 7) / 8);
    if (count == 0 || count > 64 || left < kShortHead + kSignals * bytes) throw damaged();
    origin_ += get<std::uint16_t>(in + 2);
    const std::uint64_t mask = lowMask(8 * bytes);
    in += kShortHead;
    span_.kind = ClockSpan::Kind::Clocks;
    span_.count = count;
    span_.tms.setPattern(get<std::uint64_t>(in) & mask);
    span_.tdi.setPattern(get<std::uint64_t>(in + bytes) & mask);
    span_.tdo.setPattern(get<std::uint64_t>(in + 2 * bytes) & mask);
    span_.mask.setPattern(get<std::uint64_t>(in + 3 * bytes) & mask);
    span_.origin = origin_;
    at_ += kShortHead + kSignals * bytes;
  }

  void readTrst(std::uint64_t left) {
    if (left < kTrstBytes) throw damaged();
    const std::uint8_t* in = window_.bytes(at_, kTrstBytes);
    span_.kind = ClockSpan::Kind::Trst;
    span_.trst = in[1] != 0;
    origin_ = get<std::uint64_t>(in + 2);
    span_.origin = origin_;
    at_ += kTrstBytes;
  }

  void readClocks(std::uint64_t left) {
    if (left < kClocksHead) throw damaged();
    const std::uint8_t* in = window_.bytes(at_, kClocksHead);
    span_.kind = ClockSpan::Kind::Clocks;
    span_.count = get<std::uint64_t>(in + 1);
    origin_ = get<std::uint64_t>(in + 9);
    span_.origin = origin_;
    std::uint64_t data = at_ + kClocksHead;
    const auto signals = signalsOf(span_);
    for (std::size_t s = 0; s < kSignals; ++s) {
      const std::uint8_t* form = in + 17 + kFormBytes * s;
      const auto a = get<std::uint64_t>(form + 1);
      const auto b = get<std::uint64_t>(form + 9);
      if (form[0] == kPattern) {
        signals[s]->setPattern(a);
      } else if (form[0] == kVector || form[0] == kVectorInverted) {
        if (a >= held_.size() || b + span_.count < b || b + span_.count > held_[a].length()) throw damaged();
        vectors_[s].setVector(held_[a]);
        signals[s]->setFrom(vectors_[s], b, form[0] == kVectorInverted);
      } else if (form[0] == kBits && span_.count <= std::numeric_limits<std::uint32_t>::max() &&
                 end_ - data >= 4 * wordsOf(span_.count)) {
        fields_[s].setField(qbx::DataField{data, static_cast<std::uint32_t>(span_.count)});
        signals[s]->setFrom(fields_[s], 0);
        data += 4 * wordsOf(span_.count);
      } else {
        throw damaged();
      }
    }
    at_ = data;
  }

  qbx::ByteWindow window_;
  std::array<qbx::FieldBits, kSignals> fields_;
  std::array<VectorBits, kSignals> vectors_;
  const std::uint64_t end_;
  const std::vector<BitVector>& held_;
  std::uint64_t at_ = 0;
  std::uint64_t origin_ = 0;
  ClockSpan span_;
};

}  // namespace

ClockTape::ClockTape(std::size_t maxHeldVectors)
    : fd_(converter::bitvector::openAnonymousTempFile()), maxHeldVectors_(maxHeldVectors) {
  if (fd_ >= 0) buffer_.resize(kBufferBytes);
}

ClockTape::~ClockTape() {
  if (fd_ >= 0) ::close(fd_);
}

void ClockTape::take(const ClockSpan& span) {
  if (!recording()) return;
  try {
    record(span);
  } catch (...) {
    // A vector that cannot be read, memory: the check reads the SVF again.
    abandon();
  }
}

void ClockTape::record(const ClockSpan& span) {
  if (span.kind == ClockSpan::Kind::Trst) {
    reserve(kTrstBytes);
    std::uint8_t* out = buffer_.data() + held_;
    out[0] = kTrst;
    out[1] = span.trst ? 1 : 0;
    put<std::uint64_t>(out + 2, span.origin);
    held_ += kTrstBytes;
    lastOrigin_ = span.origin;
    return;
  }
  if (span.kind != ClockSpan::Kind::Clocks) {
    abandon();  // an SVF's stream has no register writes
    return;
  }
  if (span.count >= 1 && span.count <= 64 && span.tms.isPattern() && span.tdi.isPattern() &&
      span.tdo.isPattern() && span.mask.isPattern() && span.origin >= lastOrigin_ &&
      span.origin - lastOrigin_ <= kLongestOriginStep) {
    recordShort(span);
  } else {
    recordLong(span);
  }
  lastOrigin_ = span.origin;
}

void ClockTape::recordShort(const ClockSpan& span) {
  const auto bytes = static_cast<std::size_t>((span.count + 7) / 8);
  const std::uint64_t mask = lowMask(span.count);
  // Each signal is stored a whole word at a time, the next one over the
  // bytes it does not need: room for the last word, past the record.
  reserve(kShortMax);
  std::uint8_t* out = buffer_.data() + held_;
  out[0] = kShort;
  out[1] = static_cast<std::uint8_t>(span.count);
  put<std::uint16_t>(out + 2, static_cast<std::uint16_t>(span.origin - lastOrigin_));
  out += kShortHead;
  put<std::uint64_t>(out, span.tms.patternBits() & mask);
  put<std::uint64_t>(out + bytes, span.tdi.patternBits() & mask);
  put<std::uint64_t>(out + 2 * bytes, span.tdo.patternBits() & mask);
  put<std::uint64_t>(out + 3 * bytes, span.mask.patternBits() & mask);
  held_ += kShortHead + kSignals * bytes;
}

std::optional<std::uint64_t> ClockTape::holdVector(const SignalBits& signal) {
  if (signal.source()->memoryWords() != nullptr) return std::nullopt;
  const auto* bits = dynamic_cast<const VectorBits*>(signal.source());
  if (bits == nullptr || bits->vector() == nullptr) return std::nullopt;
  const BitVector& vector = *bits->vector();
  if (!vector.isFileBacked()) return std::nullopt;
  // A vector the SVF does not repeat goes on from scan to scan: it is held once.
  for (std::size_t i = vectors_.size(); i-- > 0;) {
    if (vectors_[i].sharesStoreWith(vector)) return i;
  }
  if (vectors_.size() >= maxHeldVectors_) return std::nullopt;
  vectors_.push_back(vector);
  return vectors_.size() - 1;
}

void ClockTape::recordLong(const ClockSpan& span) {
  const auto signals = signalsOf(span);
  std::array<std::uint8_t, kSignals> forms{};
  std::array<std::uint64_t, kSignals> first{};
  std::array<std::uint64_t, kSignals> second{};
  bool bits = false;
  for (std::size_t s = 0; s < kSignals; ++s) {
    const SignalBits& signal = *signals[s];
    if (signal.isPattern()) {
      forms[s] = kPattern;
      first[s] = signal.patternBits();
    } else if (const std::optional<std::uint64_t> held = holdVector(signal)) {
      forms[s] = signal.inverted() ? kVectorInverted : kVector;
      first[s] = *held;
      second[s] = signal.firstBit();
    } else {
      forms[s] = kBits;
      bits = true;
    }
  }
  // A field of bits on the tape is read back as a QBX data field: 2^32 - 1 bits at most.
  if (bits && span.count > std::numeric_limits<std::uint32_t>::max()) {
    abandon();
    return;
  }
  reserve(kClocksHead);
  std::uint8_t* out = buffer_.data() + held_;
  out[0] = kClocks;
  put<std::uint64_t>(out + 1, span.count);
  put<std::uint64_t>(out + 9, span.origin);
  out += 17;
  for (std::size_t s = 0; s < kSignals; ++s) {
    out[0] = forms[s];
    put<std::uint64_t>(out + 1, first[s]);
    put<std::uint64_t>(out + 9, second[s]);
    out += kFormBytes;
  }
  held_ += kClocksHead;
  for (std::size_t s = 0; s < kSignals; ++s) {
    if (forms[s] == kBits) recordBits(*signals[s], span.count);
  }
}

void ClockTape::recordBits(const SignalBits& signal, std::uint64_t count) {
  const qbx::BitSource& source = *signal.source();
  if (source.memoryWords() != nullptr && signal.firstBit() % 32 == 0 && !signal.inverted() &&
      signal.firstBit() / 32 + wordsOf(count) <= source.memoryWordCount()) {
    // The words of a scan in memory, as they stand: most scans start at a word.
    recordWords(source.memoryWords() + signal.firstBit() / 32, count);
    return;
  }
  constexpr std::size_t kChunk = qbx::BitSource::kMaxReadBits;
  std::array<std::uint64_t, kChunk / 64> words;
  std::array<std::uint32_t, kChunk / 32> words32;
  for (std::uint64_t done = 0; done < count && recording();) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, count - done));
    signal.read(done, n, words.data());
    // Bits past the span are left 0: the same signal gives the same tape.
    if (n % 64 != 0) words[n / 64] &= lowMask(n % 64);
    const auto count32 = static_cast<std::size_t>(wordsOf(n));
    for (std::size_t i = 0; i < count32; ++i) {
      words32[i] = static_cast<std::uint32_t>(words[i / 2] >> (32 * (i % 2)));
    }
    reserve(4 * count32);
    std::memcpy(buffer_.data() + held_, words32.data(), 4 * count32);
    held_ += 4 * count32;
    done += n;
  }
}

void ClockTape::recordWords(const std::uint32_t* words, std::uint64_t count) {
  const std::uint64_t total = wordsOf(count);
  for (std::uint64_t done = 0; done < total && recording();) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferBytes / 4, total - done));
    reserve(4 * n);
    std::memcpy(buffer_.data() + held_, words + done, 4 * n);
    done += n;
    held_ += 4 * n;
  }
  // Bits past the span are left 0: the same signal gives the same tape.
  if (count % 32 != 0 && recording()) {
    const std::uint32_t last = words[total - 1] & static_cast<std::uint32_t>(lowMask(count % 32));
    std::memcpy(buffer_.data() + held_ - 4, &last, 4);
  }
}

void ClockTape::reserve(std::size_t bytes) {
  if (held_ + bytes > buffer_.size()) flush();
}

void ClockTape::flush() {
  if (held_ == 0 || !recording()) return;
  if (!converter::bitvector::writeFully(fd_, buffer_.data(), held_, static_cast<long long>(written_))) {
    // A full disk: the check reads the SVF again rather than fail.
    abandon();
    return;
  }
  written_ += held_;
  held_ = 0;
}

void ClockTape::close(std::uint64_t endOrigin, std::uint64_t uncomparedScans) {
  if (recording()) {
    reserve(kPadding);
    std::memset(buffer_.data() + held_, 0, kPadding);
    held_ += kPadding;
    flush();
  }
  closed_ = true;
  endOrigin_ = endOrigin;
  uncomparedScans_ = uncomparedScans;
  buffer_ = {};
}

void ClockTape::play(qbx::ClockSink& sink) const {
  if (!complete()) throw std::logic_error("ClockTape::play on a tape not recorded whole");
  const std::unique_ptr<qbx::FileByteSource> source = qbx::FileByteSource::fromDescriptor(fd_);
  if (source->size() != written_ || written_ < kPadding) {
    throw std::runtime_error("the clock tape's temporary file changed");
  }
  TapePlayer player(*source, written_ - kPadding, vectors_);
  while (const ClockSpan* span = player.next()) sink.take(*span);
}

}  // namespace converter::verify
