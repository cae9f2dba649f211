// Fuzz target: qbxdump on arbitrary bytes. Every input goes through the
// checks; a file the checks accept is then listed (text, JSON, in full),
// traced (text, JSON, cut short by --max-lines), written as SVF, XSVF and as a
// waveform (cut short by --max-clocks, as a run of 2^32 clocks is allowed),
// and compared with itself by --diff, which must find no difference; its
// clock stream must give the clocks the check counts and compare equal with
// itself.
//
// The only way a file may fail is a QbxFormatError from the checks: any other
// exception, or one from printing a file that passed, is a fault, and is left
// to escape so that libFuzzer reports it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <vector>

#include "fuzz/null_stream.h"
#include "qbx/clock_comparer.h"
#include "qbx/program_clocks.h"
#include "qbx/memory_byte_source.h"
#include "qbxdump/qbx_dump.h"
#include "qbx/qbx_format_error.h"
#include "qbxdump/svf_writer.h"
#include "qbxdump/trace_diff.h"
#include "qbxdump/vcd_writer.h"
#include "qbxdump/xsvf_writer.h"

namespace {

// The clock stream gives the clocks the check counted, and a program's
// clocks compare equal with themselves.
void checkClockStream(const qbx::ByteSource& source, std::uint64_t clocks) {
  qbx::ProgramClocks stream(source);
  std::uint64_t streamed = 0;
  qbx::ClockSpan span;
  while (stream.next(span)) streamed += span.count;
  if (streamed != clocks) {
    std::fprintf(stderr, "qbx_fuzzer: the clock stream gives %llu clocks, the check counts %llu\n",
                 static_cast<unsigned long long>(streamed), static_cast<unsigned long long>(clocks));
    std::abort();
  }
  qbx::ProgramClocks program(source);
  qbx::ProgramClocks expected(source);
  qbx::ClockComparer comparer(program);
  // The comparer expects an SVF's stream, where TRST moves by its own spans
  // and no controller set-up comes first: the program's TRST writes are
  // turned into such spans, and a set-up the comparer takes as its start
  // (before the first clock of a program that starts from UNK) is passed over.
  bool setUp = program.header().initialState == converter::tap::UNK;
  try {
    while (expected.next(span)) {
      if (span.kind == qbx::ClockSpan::Kind::Clocks) setUp = false;
      if (span.kind == qbx::ClockSpan::Kind::Register) {
        const std::optional<bool> level = qbx::trstLevel(span);
        if (setUp || !level) continue;
        span.kind = qbx::ClockSpan::Kind::Trst;
        span.trst = *level;
      }
      comparer.take(span);
    }
    comparer.finish(0);
  } catch (const qbx::ClockMismatchFound&) {
    std::fprintf(stderr, "qbx_fuzzer: a program's clocks differ from themselves\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qbx::MemoryByteSource source(std::vector<std::uint8_t>(data, data + size));
  std::uint64_t clocks = 0;
  try {
    clocks = qbxdump::QbxDump::validate(source);
  } catch (const qbx::QbxFormatError&) {
    return 0;
  }
  checkClockStream(source, clocks);
  fuzz::NullBuffer sink;
  std::ostream null(&sink);
  qbxdump::DumpOptions options;
  for (qbxdump::DumpMode mode : {qbxdump::DumpMode::Listing, qbxdump::DumpMode::Trace}) {
    for (bool json : {false, true}) {
      options.mode = mode;
      options.json = json;
      options.full = json;
      options.maxLines = json ? 0 : 3;
      qbxdump::QbxDump::print(source, "fuzz.qbx", options, clocks, null);
    }
  }
  qbxdump::SvfWriter(null, source, "fuzz.qbx").write();
  qbxdump::XsvfWriter(null, source, "fuzz.qbx").write();
  qbxdump::VcdWriter vcd(null, source, "fuzz.qbx", 100000);
  vcd.write();
  if (vcd.clocks() > 100000 || (vcd.stopped() && vcd.clocks() != 100000)) {
    std::fprintf(stderr, "qbx_fuzzer: --max-clocks 100000 stopped after %llu clocks\n",
                 static_cast<unsigned long long>(vcd.clocks()));
    std::abort();
  }
  qbxdump::TraceDiff diff(source, "a.qbx", source, "b.qbx", qbxdump::DiffOptions{});
  if (!diff.run(null)) {
    std::fprintf(stderr, "qbx_fuzzer: a program differs from itself\n");
    std::abort();
  }
  return 0;
}
