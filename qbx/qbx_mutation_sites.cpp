// qbx_mutation_sites (test-only): lists the single bits of a QBX program
// whose flip a check of the program against its SVF should notice when the
// flip changes what the program puts on the pins, one a line:
//
//   qbx_mutation_sites FILE.qbx
//   macro 212 0x04        <- kind, byte offset, the bit in that byte
//
// Kinds: macro (every bit of every macro code), tdi, tdo, mask (bit 0, the
// middle bit, the last bit and the first fill bit of every data field that a
// vector record sends), clocks (every bit of the clock count of every run),
// trst (every bit of the mask and value of every TRST write after the first
// clock; the set-up before it is not compared, and is left out).

#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <set>

#include "qbx/controller_model.h"
#include "qbx/file_byte_source.h"
#include "qbx/qbx_layout.h"
#include "qbx/qbx_reader.h"

namespace {

using namespace qbx;

// Prints the byte and bit of bit `bit` of the 32-bit word at `offset`.
void site(const char* kind, std::uint64_t offset, unsigned bit, ByteOrder order) {
  const unsigned byte = order == ByteOrder::LittleEndian ? bit / 8 : 3 - bit / 8;
  std::printf("%s %llu 0x%02X\n", kind, static_cast<unsigned long long>(offset + byte),
              1u << (bit % 8));
}

void wholeWord(const char* kind, std::uint64_t offset, ByteOrder order, unsigned bits = 32) {
  for (unsigned bit = 0; bit < bits; ++bit) site(kind, offset, bit, order);
}

void field(const char* kind, const DataField& data, ByteOrder order) {
  if (data.bits == 0) return;
  std::set<std::uint32_t> bits = {0, data.bits / 2, data.bits - 1};
  if (data.bits % 32 != 0) bits.insert(data.bits);  // fill
  for (std::uint32_t bit : bits) site(kind, data.offset + 4 * (bit / 32), bit % 32, order);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qbx_mutation_sites FILE.qbx\n");
    return 2;
  }
  try {
    const FileByteSource source(argv[1]);
    QbxReader reader(source);
    const QbxHeader header = reader.readHeader();
    const ByteOrder order = header.byteOrder;
    ControllerModel model(header);
    std::set<std::uint64_t> runs;  // offsets of the vector records of runs
    bool clocked = false;
    while (const std::optional<QbxRecord> record = reader.next()) {
      const auto* reg = std::get_if<RegisterRecord>(&record->body);
      if (std::holds_alternative<MacroRecord>(record->body)) {
        wholeWord("macro", record->offset + 16, order);
      } else if (const auto* vector = std::get_if<VectorRecord>(&record->body)) {
        field("tdi", vector->tdi, order);
        field("tdo", vector->tdo, order);
        field("mask", vector->mask, order);
      } else if (reg && reg->number == kSetupRegister && (reg->mask & kSetupTrstBit) && clocked) {
        wholeWord("trst", record->offset + 16, order, 16);
        wholeWord("trst", record->offset + 20, order, 16);
      }
      const std::optional<TraceEvent> event = model.apply(*record);
      if (!event || event->kind == TraceEvent::Kind::Register) continue;
      clocked = clocked || event->clocks() > 0;
      if (event->kind == TraceEvent::Kind::Run) runs.insert(event->vectorRecordOffset);
    }
    for (std::uint64_t offset : runs) wholeWord("clocks", offset + 16, order);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qbx_mutation_sites: %s\n", error.what());
    return 1;
  }
  return 0;
}
