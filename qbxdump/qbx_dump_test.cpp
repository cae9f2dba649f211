/*
 * Tests the qbxdump command end to end. printed() validates bytes held in memory and prints them
 * through QbxDump::print, and the first tests compare its listing, trace and JSON text for the
 * sample program in both byte orders. Later tests drive QbxDump::main with command lines and
 * temporary files, checking exit statuses, error lines, the max-lines note, TCK timing, FIFO
 * refusal and --check against an SVF file. Another test corrupts two small programs byte by byte
 * and requires that validation throws nothing but QbxFormatError and that whatever validates also
 * prints.
 */
#include "qbxdump/qbx_dump.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "qbx/memory_byte_source.h"
#include "qbx/qbx_format_error.h"
#include "qbx/qbx_test_file.h"

namespace qbxdump {
namespace {

using qbx::testing::Bytes;
using qbx::testing::appendWords;
using qbx::testing::sampleProgram;
using qbx::testing::TempFile;

// Follows the command's order without touching files: validate first to get the clock count, then
// print. The name "sample.qbx" appears only in the JSON output.
std::string printed(const Bytes& bytes, DumpMode mode, bool json = false, bool full = false) {
  MemoryByteSource source(bytes);
  const std::uint64_t clocks = QbxDump::validate(source);
  DumpOptions options;
  options.mode = mode;
  options.json = json;
  options.full = full;
  std::ostringstream out;
  QbxDump::print(source, "sample.qbx", options, clocks, out);
  return out.str();
}

// Each listing line gives the record number, the byte offset, and the type with its index counted
// per type, then the fields. Offsets step by record size: 96 to 120 for the 24-byte register
// record, 120 to 140 for the 20-byte macro, and 140 to 172 for the 32-byte vector.
const char* const kSampleRecords =
    "0 @96 REG #0 SETUPR(4) mask=0x00000004 value=0x00000004 setup-reset=1\n"
    "1 @120 MACRO #0 slot=0 code=0x0503007C kind=state tms=11111 select=none compare=0 "
    "memory=0\n"
    "2 @140 VECTOR #0 slot=0 macro=0 flags=- length=0 tdi=- tdo=- mask=-\n"
    "3 @172 REG #1 START(0) mask=0x00000007 value=0x00000001 slot=0\n"
    "4 @196 BUFFER #0 ir-header data[8]=A5\n"
    "5 @220 MACRO #1 slot=1 code=0xD4060330 kind=capture pre=0110 post=10 select=ir-hdr "
    "compare=1 memory=1\n"
    "6 @240 VECTOR #1 slot=3 macro=1 flags=expect-tdo,use-mask length=8 tdi[8]=AB tdo[8]=CD "
    "mask[8]=F0\n"
    "7 @284 REG #2 START(0) mask=0x00000007 value=0x00000004 slot=3\n"
    "8 @308 REG #3 START(0) mask=0x00000007 value=0x00000004 slot=3\n"
    "9 @332 EXEC #0 \"run\" \"a\"\n";

TEST(QbxDumpTest, ListsTheHeaderAndEveryRecordInBothByteOrders) {
  const std::string header_counts =
      "longest vector 8 bits, longest buffer 8 bits\n"
      "2 macro, 2 vector, 1 buffer, 4 register records\n"
      "initial state UNK, final state RTI\n"
      "51 clocks\n";  // the reset (5), then twice 4 + 1 + 16 + 2 for the SIR
  // 356 bytes is the whole file. Only the first line differs between the byte orders, because the
  // records decode to the same values.
  EXPECT_EQ("QBX 2.1 little-endian, 356 bytes\n" + header_counts + kSampleRecords,
            printed(sampleProgram(ByteOrder::LittleEndian), DumpMode::Listing));
  EXPECT_EQ("QBX 2.1 big-endian, 356 bytes\n" + header_counts + kSampleRecords,
            printed(sampleProgram(ByteOrder::BigEndian), DumpMode::Listing));
}

// Only records that make the controller act produce lines. The JSON trace test shows that the
// STATE line carries record 3 and the last SIR carries record 8, both START writes; record 7, the
// other START write, accounts for the first SIR.
TEST(QbxDumpTest, TracesWhatTheControllerDoesInBothByteOrders) {
  const char* const trace =
      "REG 4 mask=0x00000004 value=0x00000004\n"
      "STATE tms=11111 -> TLR\n"
      "SIR pre=0110 len=8 tdi=AB tdo=CD mask=F0 hdr=A5 trl=- post=10 -> RTI\n"
      "SIR pre=0110 len=8 tdi=AB tdo=CD mask=F0 hdr=A5 trl=- post=10 -> RTI\n";
  EXPECT_EQ(trace, printed(sampleProgram(ByteOrder::LittleEndian), DumpMode::Trace));
  EXPECT_EQ(trace, printed(sampleProgram(ByteOrder::BigEndian), DumpMode::Trace));
}

// Compares the whole JSON listing of the big-endian sample. Macro codes appear in decimal
// (0x0503007C is 84082812), a zero-length vector's data fields are null, register fields are
// strings, and the user-exec strings form an array.
TEST(QbxDumpTest, WritesTheListingAsOneJsonDocument) {
  EXPECT_EQ(
      "{\"file\": \"sample.qbx\", \"size\": 356, \"byte_order\": \"big-endian\", \"version\": 2, "
      "\"revision\": 1,\n"
      " \"header\": {\"longest_vector\": 8, \"longest_buffer\": 8, \"macros\": 2, \"vectors\": 2, "
      "\"buffers\": 1, \"registers\": 4, \"initial_state\": \"UNK\", \"final_state\": \"RTI\", "
      "\"clocks\": 51},\n"
      " \"records\": [\n"
      "  {\"record\": 0, \"offset\": 96, \"index\": 0, \"type\": \"register\", \"register\": 4, "
      "\"name\": \"SETUPR\", \"mask\": 4, \"value\": 4, \"fields\": {\"setup-reset\": \"1\"}},\n"
      "  {\"record\": 1, \"offset\": 120, \"index\": 0, \"type\": \"macro\", \"slot\": 0, "
      "\"code\": 84082812, \"kind\": \"state\", \"tms\": \"11111\", \"select\": \"none\", "
      "\"compare\": false, \"memory\": false},\n"
      "  {\"record\": 2, \"offset\": 140, \"index\": 0, \"type\": \"vector\", \"slot\": 0, "
      "\"macro_slot\": 0, \"on_the_fly\": false, \"expect_tdo\": false, \"use_mask\": false, "
      "\"length\": 0, \"tdi\": null, \"tdo\": null, \"mask\": null},\n"
      "  {\"record\": 3, \"offset\": 172, \"index\": 1, \"type\": \"register\", \"register\": 0, "
      "\"name\": \"START\", \"mask\": 7, \"value\": 1, \"fields\": {\"slot\": \"0\"}},\n"
      "  {\"record\": 4, \"offset\": 196, \"index\": 0, \"type\": \"buffer\", \"kind\": "
      "\"ir-header\", \"data\": {\"bits\": 8, \"hex\": \"A5\"}},\n"
      "  {\"record\": 5, \"offset\": 220, \"index\": 1, \"type\": \"macro\", \"slot\": 1, "
      "\"code\": 3557163824, \"kind\": \"capture\", \"pre\": \"0110\", \"post\": \"10\", "
      "\"select\": \"ir-hdr\", \"compare\": true, \"memory\": true},\n"
      "  {\"record\": 6, \"offset\": 240, \"index\": 1, \"type\": \"vector\", \"slot\": 3, "
      "\"macro_slot\": 1, \"on_the_fly\": false, \"expect_tdo\": true, \"use_mask\": true, "
      "\"length\": 8, \"tdi\": {\"bits\": 8, \"hex\": \"AB\"}, \"tdo\": {\"bits\": 8, \"hex\": "
      "\"CD\"}, \"mask\": {\"bits\": 8, \"hex\": \"F0\"}},\n"
      "  {\"record\": 7, \"offset\": 284, \"index\": 2, \"type\": \"register\", \"register\": 0, "
      "\"name\": \"START\", \"mask\": 7, \"value\": 4, \"fields\": {\"slot\": \"3\"}},\n"
      "  {\"record\": 8, \"offset\": 308, \"index\": 3, \"type\": \"register\", \"register\": 0, "
      "\"name\": \"START\", \"mask\": 7, \"value\": 4, \"fields\": {\"slot\": \"3\"}},\n"
      "  {\"record\": 9, \"offset\": 332, \"index\": 0, \"type\": \"user-exec\", \"strings\": "
      "[\"run\", \"a\"], \"shortened\": false}\n"
      " ]}\n",
      printed(sampleProgram(ByteOrder::BigEndian), DumpMode::Listing, true));
}

// Matches two parts of the trace: the opening of the array with the REG and STATE events, and the
// last SIR, which must end the document with " ]}". The REG object carries no state or slot
// fields.
TEST(QbxDumpTest, WritesTheTraceAsOneJsonDocument) {
  const std::string json = printed(sampleProgram(ByteOrder::LittleEndian), DumpMode::Trace, true);
  EXPECT_NE(std::string::npos, json.find(" \"trace\": [\n"
                                         "  {\"record\": 0, \"offset\": 96, \"op\": \"REG\", "
                                         "\"register\": 4, \"mask\": 4, \"value\": 4},\n"
                                         "  {\"record\": 3, \"offset\": 172, \"op\": \"STATE\", "
                                         "\"tms\": \"11111\", \"state\": \"TLR\", \"slot\": 0, "
                                         "\"macro_slot\": 0, \"code\": 84082812},\n"))
      << json;
  // The SIR's trl is null because the event has no trailer; its hdr comes from the ir-header
  // buffer record.
  EXPECT_NE(std::string::npos,
            json.find("  {\"record\": 8, \"offset\": 308, \"op\": \"SIR\", \"pre\": \"0110\", "
                      "\"len\": 8, \"tdi\": \"AB\", \"tdo\": \"CD\", \"mask\": \"F0\", \"hdr\": "
                      "\"A5\", \"trl\": null, \"post\": \"10\", \"state\": \"RTI\", \"slot\": 3, "
                      "\"macro_slot\": 1, \"code\": 3557163824}\n ]}\n"))
      << json;
}

// A 300-bit DR scan from Run-Test/Idle, loaded on the fly, TDI all ones.
Bytes longScan() {
  // The header's longest vector is 300 bits, matching the single vector record below.
  Bytes file = qbx::testing::header(ByteOrder::LittleEndian, 300, 0, 1, 1, 0, 1, 0x00000202);
  appendWords(file, ByteOrder::LittleEndian, {0xFFFF0002, 20, 0, 1, 0x12010320});
  // The record size of 72 counts these eight words plus the ten data words that follow: 32 + 40
  // bytes.
  appendWords(file, ByteOrder::LittleEndian, {0xFFFF0003, 72, 0, 0x00020100, 300, 300, 0, 0});
  // Ten all-ones words give 320 bits of TDI, enough to cover the 300-bit scan.
  for (int i = 0; i < 10; ++i) appendWords(file, ByteOrder::LittleEndian, {0xFFFFFFFF});
  // A register write closes the program after the vector record.
  appendWords(file, ByteOrder::LittleEndian, {0xFFFF0004, 24, 0, 0, 0x7, 1});
  return file;
}

TEST(QbxDumpTest, ShortensLongDataInTheListingOnly) {
  const std::string all_ones = "F" + std::string(74, 'F');  // 300 bits: the first digit too
  // 300 bits make 75 hex digits, more than kShortDigits, so the listing keeps the first and last
  // 32 digits around "...". The full listing and the trace show all 75.
  const std::string shortened = std::string(32, 'F') + "..." + std::string(32, 'F');
  EXPECT_NE(std::string::npos,
            printed(longScan(), DumpMode::Listing)
                .find("1 @116 VECTOR #0 slot=0 macro=0 flags=on-the-fly length=300 tdi[300]=" +
                      shortened + " tdo=- mask=-\n"));
  EXPECT_NE(std::string::npos, printed(longScan(), DumpMode::Listing, false, true)
                                   .find("tdi[300]=" + all_ones + " tdo=-"));
  EXPECT_EQ("SDR pre=10 len=300 tdi=" + all_ones + " tdo=- mask=- hdr=- trl=- post=10 -> RTI\n",
            printed(longScan(), DumpMode::Trace));
}

TEST(QbxDumpTest, NeverFailsOtherwiseThanWithAFormatErrorOnCorruptFiles) {
  // Every truncation and a handful of values in every byte of two small programs.
  for (const Bytes& good : {sampleProgram(ByteOrder::BigEndian), longScan()}) {
    std::vector<Bytes> variants;
    // Every proper prefix, from the empty file up to one byte short of the whole.
    for (std::size_t size = 0; size < good.size(); ++size) {
      variants.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
      // Four values per byte: zero, all ones, and the byte with its lowest or its highest bit
      // flipped; a value equal to the original simply gives the unchanged program again.
      for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF},
                                 static_cast<std::uint8_t>(good[i] ^ 0x01),
                                 static_cast<std::uint8_t>(good[i] ^ 0x80)}) {
        variants.push_back(good);
        variants.back()[i] = value;
      }
    }
    // A rejected variant passes only if the rejection is a QbxFormatError; any other exception
    // escapes and fails the test.
    for (const Bytes& bytes : variants) {
      MemoryByteSource source(bytes);
      try {
        QbxDump::validate(source);
      } catch (const QbxFormatError&) {
        continue;
      }
      // Whatever passes the check must print without trouble.
      for (DumpMode mode : {DumpMode::Listing, DumpMode::Trace}) {
        for (bool json : {false, true}) {
          DumpOptions options;
          options.mode = mode;
          options.json = json;
          std::ostringstream out;
          // The clock count is given as 0 here; the test only checks that printing throws nothing.
          QbxDump::print(source, "x.qbx", options, 0, out);
        }
      }
    }
  }
}

TEST(QbxDumpTest, RejectsBadCommandLinesWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* first_line;
  };
  // Each bad command line must return 2, put the expected message on the first line of err, and
  // write nothing to out.
  const Case cases[] = {
      {{}, "qbxdump: error: no QBX file given"},
      {{"--trace"}, "qbxdump: error: no QBX file given"},
      {{"--bogus", "x.qbx"}, "qbxdump: error: unknown option '--bogus'"},
      {{"a.qbx", "b.qbx"}, "qbxdump: error: more than one file: 'a.qbx' and 'b.qbx'"},
      {{"--max-lines", "0", "a.qbx"},
       "qbxdump: error: --max-lines needs a whole number above 0, not '0'"},
      {{"--max-lines", "-5", "a.qbx"},
       "qbxdump: error: --max-lines needs a whole number above 0, not '-5'"},
      {{"a.qbx", "--max-lines"}, "qbxdump: error: --max-lines needs a number"},
      {{"--svf", "--trace", "a.qbx"},
       "qbxdump: error: --svf takes none of --trace, --json, --full and --max-lines"},
      {{"--svf", "--diff", "a.qbx"}, "qbxdump: error: --svf and --diff do not go together"},
      {{"--diff", "--vcd", "a.qbx"}, "qbxdump: error: --vcd and --diff do not go together"},
      {{"--vcd", "--json", "a.qbx"},
       "qbxdump: error: --vcd takes none of --trace, --json, --full and --max-lines"},
      {{"--max-clocks", "10", "a.qbx"}, "qbxdump: error: --max-clocks goes with --vcd"},
      {{"--vcd", "--max-clocks", "x", "a.qbx"},
       "qbxdump: error: --max-clocks needs a whole number above 0, not 'x'"},
      {{"--diff", "a.qbx"}, "qbxdump: error: --diff needs two QBX files"},
      {{"--diff", "a.qbx", "b.qbx", "c.qbx"},
       "qbxdump: error: more than two files: 'b.qbx' and 'c.qbx'"},
      {{"--ignore-interrupt-writes", "a.qbx"},
       "qbxdump: error: --ignore-interrupt-writes goes with --diff"},
      {{"--tck", "0", "a.qbx"}, "qbxdump: error: --tck needs a frequency in Hz above 0, not '0'"},
      {{"--tck", "5MHz", "a.qbx"},
       "qbxdump: error: --tck needs a frequency in Hz above 0, not '5MHz'"},
      {{"--svf", "--tck", "1e6", "a.qbx"}, "qbxdump: error: --tck goes with the listing and --vcd"},
      {{"--check", "a.qbx"}, "qbxdump: error: --check needs an SVF file and a QBX file"},
      {{"--check", "--trace", "a.svf", "a.qbx"},
       "qbxdump: error: --check takes none of --trace, --json, --full and --max-lines"},
      {{"--config", "c.cfg", "a.qbx"}, "qbxdump: error: --config goes with --check and --vcd"},
      {{"--vcd", "-IRTI", "a.qbx"}, "qbxdump: error: -I and -F go with --check"},
      {{"--vcd", "--tck", "1e6", "--config", "c.cfg", "a.qbx"},
       "qbxdump: error: --tck and --config do not go together"},
      {{"--gtkw", "p.gtkw", "a.qbx"}, "qbxdump: error: --gtkw goes with --vcd"},
      {{"--svf", "--gtkw", "p.gtkw", "a.qbx"}, "qbxdump: error: --gtkw goes with --vcd"},
      {{"--vcd", "a.qbx", "--gtkw"}, "qbxdump: error: --gtkw needs a value"},
      {{"--check", "-IXYZ", "a.svf", "a.qbx"},
       "qbxdump: error: '-IXYZ' names no TAP state (TLR, RTI, PDR, PIR, ..., UNK, or an SVF "
       "name)"},
      {{"--check", "a.svf", "--config"}, "qbxdump: error: --config needs a value"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(2, QbxDump::main(c.args, out, err));
    // Only the first line is compared, because main writes the usage text after the error line.
    EXPECT_EQ(c.first_line, err.str().substr(0, err.str().find('\n')));
    EXPECT_EQ("", out.str());
  }
  std::ostringstream out;
  std::ostringstream err;
  // --help returns 0, and the usage text it prints starts with the listing's command line.
  EXPECT_EQ(0, QbxDump::main({"--help"}, out, err));
  EXPECT_EQ(0u, out.str().find("usage: qbxdump [--trace] [--json] [--full] [--max-lines N] "
                               "[--tck HZ] FILE.qbx\n"));
}

TEST(QbxDumpTest, ReportsAFileThatCannotBeOpened) {
  std::ostringstream out;
  std::ostringstream err;
  // A file that cannot be opened gets status 1 and the system's error text, with nothing on out.
  EXPECT_EQ(1, QbxDump::main({"no-such-folder/missing.qbx"}, out, err));
  EXPECT_EQ("qbxdump: error: 'no-such-folder/missing.qbx': No such file or directory\n",
            err.str());
  EXPECT_EQ("", out.str());
}

TEST(QbxDumpTest, ChecksTheWholeFileBeforePrintingAnything) {
  Bytes bad = sampleProgram(ByteOrder::LittleEndian);
  // Raising this count above the four register records the file holds makes validation fail at
  // header word 7.
  qbx::testing::setWord(bad, 28, ByteOrder::LittleEndian, 5);  // the register count
  const TempFile file(bad);
  std::ostringstream out;
  std::ostringstream err;
  // Because validation runs before printing, nothing of the trace is written and out stays empty.
  EXPECT_EQ(1, QbxDump::main({"--trace", file.path()}, out, err));
  EXPECT_EQ("", out.str());
  EXPECT_EQ("qbxdump: error: '" + file.path() +
                "': header word 7 at byte 28: header counts 5 register records, the file holds 4\n",
            err.str());

  const TempFile good(sampleProgram(ByteOrder::LittleEndian));
  std::ostringstream good_out;
  std::ostringstream good_err;
  // Options may follow the file name.
  EXPECT_EQ(0, QbxDump::main({good.path(), "--trace"}, good_out, good_err));
  EXPECT_EQ("", good_err.str());
  EXPECT_EQ(0u, good_out.str().find("REG 4 mask=0x00000004 value=0x00000004\nSTATE tms=11111"));
}

TEST(QbxDumpTest, RefusesAFifoAtOnceInsteadOfWaitingForAWriter) {
  const char* dir = std::getenv("TMPDIR");
  // mkdtemp creates a fresh directory so that the FIFO's name cannot clash with an existing file.
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/qbxdump_fifo_XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(path.data()));
  const std::string fifo = path + "/prog.qbx";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  std::ostringstream out;
  std::ostringstream err;
  // Opening a FIFO that no one writes to would block here for good.
  EXPECT_EQ(1, QbxDump::main({fifo}, out, err));
  EXPECT_EQ("qbxdump: error: '" + fifo + "': not a regular file\n", err.str());
  // --diff reports the same unopenable file with its trouble status 2 rather than 1.
  EXPECT_EQ(2, QbxDump::main({"--diff", fifo, fifo}, out, err));
  ::unlink(fifo.c_str());
  ::rmdir(path.c_str());
}

TEST(QbxDumpTest, MaxLinesEndsTheOutputWithANoteOnlyWhenThereIsMore) {
  const Bytes program = sampleProgram(ByteOrder::LittleEndian);
  const TempFile file(program);
  struct Case {
    std::vector<std::string> args;
    std::string expected_tail;
  };
  // A bound below the trace length adds the note, and a bound equal to it adds nothing. The
  // listing and JSON forms end with their own note, which JSON writes as stopped_after.
  const Case cases[] = {
      {{"--trace", "--max-lines", "2"},
       "REG 4 mask=0x00000004 value=0x00000004\nSTATE tms=11111 -> TLR\n"
       "... stopped at --max-lines 2; the program goes on\n"},
      // The trace has four lines: a bound it fits in adds nothing.
      {{"--trace", "--max-lines", "4"},
       "SIR pre=0110 len=8 tdi=AB tdo=CD mask=F0 hdr=A5 trl=- post=10 -> RTI\n"},
      {{"--max-lines", "1"},
       "0 @96 REG #0 SETUPR(4) mask=0x00000004 value=0x00000004 setup-reset=1\n"
       "... stopped at --max-lines 1; the program goes on\n"},
      {{"--trace", "--json", "--max-lines", "1"},
       "\"register\": 4, \"mask\": 4, \"value\": 4}\n ],\n \"stopped_after\": 1}\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(file.path());
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(0, QbxDump::main(args, out, err));
    const std::string text = out.str();
    // ASSERT rather than EXPECT, so substr is never given a start past the end of the text.
    ASSERT_GE(text.size(), c.expected_tail.size()) << text;
    EXPECT_EQ(c.expected_tail, text.substr(text.size() - c.expected_tail.size())) << text;
  }
}

TEST(QbxDumpTest, TckGivesTheRunTimeInTheSummary) {
  const TempFile file(sampleProgram(ByteOrder::LittleEndian));
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(0, QbxDump::main({"--tck", "1e6", "--max-lines", "1", file.path()}, out, err));
  // 51 clocks at 1 MHz take 51 microseconds.
  EXPECT_NE(std::string::npos, out.str().find("\n51 clocks: 51.00 us at 1 MHz\n")) << out.str();
  std::ostringstream json;
  EXPECT_EQ(0, QbxDump::main({"--json", "--tck", "500000", file.path()}, json, err));
  // At 500000 Hz the same 51 clocks take 51 / 500000 = 0.000102 seconds.
  EXPECT_NE(std::string::npos,
            json.str().find("\"clocks\": 51, \"tck_hz\": 500000, \"seconds\": 0.000102}"))
      << json.str();
}

// The SVF of the sample program (converted with -FRTI): the header, the SIR,
// and the SIR again, whose path 0110 from Run-Test/Idle to Capture-IR SVF
// gives as a STATE IDLE (one clock) and the path 110.
constexpr const char* kSampleSvf =
    "HIR 8 TDI(A5);\nSIR 8 TDI(AB) TDO(CD) MASK(F0);\nSTATE IDLE;\n"
    "SIR 8 TDI(AB) TDO(CD) MASK(F0);\n";

TEST(QbxDumpTest, ChecksAProgramAgainstItsSvf) {
  const TempFile program(sampleProgram(ByteOrder::BigEndian));
  const std::string svf_text = kSampleSvf;
  const TempFile svf(Bytes(svf_text.begin(), svf_text.end()));
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string out;
  };
  const Case cases[] = {
      // Without -I and -F, the states the header names: UNK and RTI.
      {{}, 0, "Verified: 51 clocks match the SVF\n"},
      {{"-fidle", "-IUNK"}, 0, "Verified: 51 clocks match the SVF\n"},
      // With -FTLR the SVF ends with a move to Test-Logic-Reset the program does not make.
      {{"-FTLR"}, 1, "Verification failed at clock 52 (SVF line 5, end of program): the program "
                     "ends, the SVF asks for more clocks\n"},
      // Without the reset the SVF goes from Run-Test/Idle to Capture-IR at once: 1, 1, 0.
      {{"-IRTI", "-FRTI"}, 1, "Verification failed at clock 3 (SVF line 2, program record 3): "
                              "TMS is 1, the SVF asks for 0\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(svf.path());
    args.push_back(program.path());
    std::ostringstream out;
    std::ostringstream err;
    // err must stay empty even when the check fails; the mismatch text goes to out with status 1.
    EXPECT_EQ(c.status, QbxDump::main(args, out, err)) << err.str();
    EXPECT_EQ(c.out, out.str());
    EXPECT_EQ("", err.str());
  }
  std::ostringstream out;
  std::ostringstream err;
  // A missing SVF file is trouble, status 2, and is reported before the program file is read.
  EXPECT_EQ(2, QbxDump::main({"--check", "no-such.svf", program.path()}, out, err));
  EXPECT_EQ("qbxdump: error: 'no-such.svf': No such file or directory\n", err.str());
}

}  // namespace
}  // namespace qbxdump
