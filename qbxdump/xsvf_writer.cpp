#include "qbxdump/xsvf_writer.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "converter/tap/tap_state.h"
#include "converter/xsvf/xsvf_codes.h"
#include "qbx/byte_order.h"
#include "qbxdump/tap_actions.h"
#include "qbxdump/tap_paths.h"

namespace qbxdump {
namespace {

namespace state = converter::tap;
using converter::xsvf::XsvfCode;
using enum converter::xsvf::XsvfCode;

// XSIR takes a one-byte length, XSIR2 a two-byte one.
constexpr std::uint32_t kXsirBits = 0xFF;
constexpr std::uint32_t kXsir2Bits = 0xFFFF;
constexpr std::uint64_t kXsdrBits = 0xFFFFFFFFu;

// One part of a scan's bits: a data field of the file (complemented when
// `invert`), or `bits` zeros when there is no field.
struct BitPart {
  const DataField* field;
  std::uint32_t bits;
  bool invert;
};

// The XSVF byte stream: instruction codes, numbers most significant byte
// first, and scan bits gathered from the file's words, highest first, in a
// fixed buffer.
class XsvfOut {
 public:
  XsvfOut(std::ostream& out, const ByteSource& source, ByteOrder order)
      : out_(out), source_(source), order_(order) {}
  ~XsvfOut() { flush(); }
  XsvfOut(const XsvfOut&) = delete;
  XsvfOut& operator=(const XsvfOut&) = delete;

  void byte(std::uint8_t value) {
    buffer_[used_++] = static_cast<char>(value);
    if (used_ == buffer_.size()) flush();
  }
  void number(std::uint64_t value, unsigned bytes) {
    for (unsigned i = bytes; i-- > 0;) byte(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void text(std::string_view text) {
    for (char c : text) byte(static_cast<std::uint8_t>(c));
    byte(0);
  }

  // The parts, highest first, as one value of ceil(bits / 8) bytes whose
  // first byte holds only the bits above the last whole byte.
  void bits(std::initializer_list<BitPart> highToLow) {
    std::uint64_t total = 0;
    for (const BitPart& part : highToLow) total += part.bits;
    push(0, static_cast<unsigned>((8 - total % 8) % 8));
    for (const BitPart& part : highToLow) {
      if (part.field) {
        field(*part.field, part.invert);
      } else {
        for (std::uint32_t left = part.bits; left > 0;) {
          const unsigned n = std::min<std::uint32_t>(left, 32);
          push(0, n);
          left -= n;
        }
      }
    }
  }

  void flush() {
    if (used_ > 0) out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }

 private:
  static constexpr std::size_t kChunkWords = 1024;

  void push(std::uint32_t value, unsigned n) {
    if (n == 0) return;
    acc_ = (acc_ << n) | (n == 32 ? value : value & ((1u << n) - 1));
    pending_ += n;
    while (pending_ >= 8) {
      pending_ -= 8;
      byte(static_cast<std::uint8_t>(acc_ >> pending_));
    }
  }

  // The field's words from the highest down, read a chunk at a time.
  void field(const DataField& field, bool invert) {
    if (field.bits == 0) return;
    const std::uint64_t top = field.words() - 1;
    const auto topBits = static_cast<unsigned>(field.bits - 32 * top);
    std::array<std::uint8_t, kChunkWords * 4> words;
    for (std::uint64_t high = top + 1; high > 0;) {
      const std::uint64_t count = std::min<std::uint64_t>(kChunkWords, high);
      const std::uint64_t first = high - count;
      source_.read(field.offset + 4 * first, words.data(), static_cast<std::size_t>(count * 4));
      for (std::uint64_t w = high; w-- > first;) {
        std::uint32_t value = decodeWord(words.data() + 4 * (w - first), order_);
        if (invert) value = ~value;
        push(value, w == top ? topBits : 32);
      }
      high = first;
    }
  }

  std::ostream& out_;
  const ByteSource& source_;
  ByteOrder order_;
  std::array<char, 64 * 1024> buffer_;
  std::size_t used_ = 0;
  std::uint64_t acc_ = 0;
  unsigned pending_ = 0;
};

// What a comparing DR scan's mask was written for: the field and the folded
// header and trailer around it.
struct MaskKey {
  std::uint64_t offset = 0;
  std::uint64_t total = 0;
  std::uint32_t header = 0;
  bool operator==(const MaskKey&) const = default;
};

class XsvfFormat : public ActionFormat {
 public:
  XsvfFormat(std::ostream& target, const ByteSource& source, ByteOrder order)
      : ActionFormat("XSVF", "XSTATE", "XWAITSTATE"), out_(target, source, order) {}

  // XENDIR and XENDDR name Run-Test/Idle or the register's Pause.
  bool scanCanEnd(int s, bool ir) const override { return s == state::RTI || s == (ir ? state::PIR : state::PDR); }
  bool pausingScans() const override { return false; }

  void begin() override {
    code(XENDIR);
    out_.byte(0);
    code(XENDDR);
    out_.byte(0);
    code(XRUNTEST);  // no wait after scans: runs are XWAITSTATE
    out_.number(0, 4);
  }

  void comment(std::string_view text) override {
    code(XCOMMENT);
    out_.text(text);
  }

  void stateTo(int end) override {
    separateWalk();
    xstate(end);
  }

  // One XSTATE per clock, each a state one clock from the last.
  void statePath(int from, std::string_view path, std::uint64_t) override {
    separateWalk();
    int at = from;
    for (char c : path) {
      at = nextTapState(at, c == '1');
      xstate(at);
    }
  }

  void noClockMove(std::uint64_t record) override {
    inexactNote(record, "a state move of no clocks: no XSVF form");
  }

  void run(int runState, std::uint32_t clocks, int end) override {
    code(XWAITSTATE);
    out_.byte(static_cast<std::uint8_t>(runState));
    out_.byte(static_cast<std::uint8_t>(end));
    out_.number(clocks, 4);
    out_.number(0, 4);
  }

  void scan(const TraceEvent& event, const ScanForm& form) override {
    const std::uint32_t header = event.header ? event.header->bits : 0;
    const std::uint32_t trailer = event.trailer ? event.trailer->bits : 0;
    const std::uint64_t total = std::uint64_t{header} + event.length + trailer;
    if (total > (form.ir ? kXsir2Bits : kXsdrBits)) {
      inexactNote(event.recordNumber, "a scan of " + std::to_string(total) + " bits with its header and "
                                      "trailer: longer than " + (form.ir ? "XSIR2" : "XSDRSIZE") +
                                      " takes; not written");
      return;
    }
    const BitPart tdi[] = {part(event.trailer), {&event.tdi, event.length, false}, part(event.header)};
    if (form.ir) {
      irScan(event, form, static_cast<std::uint32_t>(total), tdi);
    } else {
      drScan(event, form, static_cast<std::uint32_t>(total), tdi);
    }
  }

  void trst(bool on) override {
    code(XTRST);
    out_.byte(on ? 0 : 1);
  }

  void userCommand(std::uint64_t record, const std::vector<std::string>& words) override {
    std::string line;
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
    inexactNote(record, "user command " + printable(line) + ": no XSVF form; not written");
  }

  void end(int tap) override {
    comment("end of program: the TAP is in " + std::string(state::tapStateShortName(tap)));
    code(XCOMPLETE);
    out_.flush();
  }

 private:
  static BitPart part(const std::optional<DataField>& field) {
    return field ? BitPart{&*field, field->bits, false} : BitPart{nullptr, 0, false};
  }

  void code(XsvfCode instruction) {
    // XSVF readers join XSTATE instructions, comments between them, into one walk.
    if (instruction != XSTATE && instruction != XCOMMENT) walkOpen_ = false;
    out_.byte(+instruction);
  }

  void xstate(int s) {
    code(XSTATE);
    out_.byte(static_cast<std::uint8_t>(s));
    walkOpen_ = !isStableState(s);
  }

  // A move that ended where the TAP cannot stay would run into the next
  // XSTATE; an XRUNTEST that changes nothing ends it.
  void separateWalk() {
    if (!walkOpen_) return;
    code(XRUNTEST);
    out_.number(0, 4);
  }

  void endState(bool ir, int end) {
    int& tracked = ir ? irEnd_ : drEnd_;
    if (tracked == end) return;
    code(ir ? XENDIR : XENDDR);
    out_.byte(end == state::RTI ? 0 : 1);
    tracked = end;
  }

  void irScan(const TraceEvent& event, const ScanForm& form, std::uint32_t total, const BitPart (&tdi)[3]) {
    if (event.compare) {
      inexactNote(event.recordNumber, "the IR scan's expected TDO and MASK have no XSVF form (XSIR "
                                      "compares nothing); the scan is written without them");
    }
    endState(true, form.end);
    if (total <= kXsirBits) {
      code(XSIR);
      out_.number(total, 1);
    } else {
      code(XSIR2);
      out_.number(total, 2);
    }
    out_.bits({tdi[0], tdi[1], tdi[2]});
  }

  void drScan(const TraceEvent& event, const ScanForm& form, std::uint32_t total, const BitPart (&tdi)[3]) {
    endState(false, form.end);
    if (total != drSize_) {
      code(XSDRSIZE);
      out_.number(total, 4);
      drSize_ = total;
      mask_.reset();  // players give the new length a new mask
    }
    const std::uint32_t header = event.header ? event.header->bits : 0;
    const std::uint32_t trailer = event.trailer ? event.trailer->bits : 0;
    if (!event.compare) {
      // An all-zero mask compares nothing, whatever XSDRTDO said last.
      if (mask_ != MaskKey{}) {
        code(XTDOMASK);
        out_.bits({{nullptr, total, false}});
        mask_ = MaskKey{};
      }
      code(XSDR);
      out_.bits({tdi[0], tdi[1], tdi[2]});
      return;
    }
    const MaskKey key{event.mask.offset + 1, total, header};
    if (mask_ != key) {
      // XSVF marks the bits to compare with 1, the file the bits to ignore.
      code(XTDOMASK);
      out_.bits({{nullptr, trailer, false}, {&event.mask, event.length, true}, {nullptr, header, false}});
      mask_ = key;
    }
    code(XSDRTDO);
    out_.bits({tdi[0], tdi[1], tdi[2]});
    out_.bits({{nullptr, trailer, false}, {&event.tdo, event.length, false}, {nullptr, header, false}});
  }

  XsvfOut out_;
  bool walkOpen_ = false;
  int irEnd_ = state::RTI;
  int drEnd_ = state::RTI;
  std::uint32_t drSize_ = 0;
  // The mask in force: MaskKey{} for all zeros, none when not known.
  std::optional<MaskKey> mask_;
};

}  // namespace

std::unique_ptr<ActionFormat> XsvfWriter::format(std::ostream& out, const ByteSource& source,
                                            ByteOrder order) const {
  return std::make_unique<XsvfFormat>(out, source, order);
}

}  // namespace qbxdump
