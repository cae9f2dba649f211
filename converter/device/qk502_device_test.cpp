/*
 * Checks QK502Device by driving it through a RecordingGenerator, which records each generator call
 * as one text line, and comparing those lines and the device's current TAP state with expected
 * values. The fixture reads a QK502 configuration from inline text, builds the device from the
 * settings read from it, and runs begin(). It then clears the recorded calls, so each expectation
 * covers only the scans, runs, state moves and signal changes a test performs. Scan helpers turn
 * hex text into BitVectors and pass a null pointer for any vector left empty. One capacity test
 * instead runs a real QK502Generator into a string stream and checks the binary words it writes.
 */
#include "converter/device/qk502_device.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/config/tap_configuration.h"
#include "converter/console/console_sink.h"
#include "converter/device/recording_generator.h"
#include "converter/generator/qk502_generator.h"
#include "converter/generator/test_bytes.h"

namespace converter::device {
namespace {

using converter::bitvector::BitVector;
using converter::config::QK502Configuration;
using converter::config::QK502Settings;
using converter::config::TapConfiguration;
using Calls = std::vector<std::string>;

using Flags = QK502Device::Flags;

// Parses the text as if read from a file named test.cfg; settings the text leaves out keep their
// defaults.
std::unique_ptr<TapConfiguration> qk502Configuration(const std::string& text) {
  std::istringstream in(text);
  return std::make_unique<QK502Configuration>(in, "test.cfg");
}

// The generator is declared before the device, so the device is destroyed first and never outlives
// the generator whose address it was given.
struct QK502DeviceTest : testing::Test {
  RecordingGenerator generator;
  // Only the device type is set, so the clock and vector-memory settings take their defaults: 1
  // MHz divided by 2, and 4 slots of 3584 bits.
  std::unique_ptr<TapConfiguration> configuration = qk502Configuration("DeviceType = QK502\n");
  std::unique_ptr<QK502Device> device;

  // Builds the device, runs begin() and forgets the calls of both, so a test
  // sees only what its own operations produce.
  void start(TapState initial = RTI, TapState final = TLR, Flags flags = {}) {
    // Each call makes a fresh device but reuses the same generator, so a test may call start()
    // again to try other states or flags.
    device = std::make_unique<QK502Device>(&generator, QK502Settings::read(*configuration), initial, final, flags);
    device->begin();
    // Clearing here also drops the constructor's setup-reset call and any calls left by an earlier
    // start() in the same test.
    generator.clearCalls();
  }
  // Replaces the configuration before starting, always with a Run-Test/Idle start and a
  // Test-Logic-Reset finish.
  void startWith(const std::string& config_text, Flags flags = {}) {
    configuration = qk502Configuration(config_text);
    start(RTI, TLR, flags);
  }

  // A scan as the reader passes it: hex text, "" for a vector the command did not give.
  void scan(TapRegister reg, const std::string& tdi, const std::string& tdo = "",
            const std::string& mask = "", bool pause = false) {
    const BitVector tdi_bits = BitVector::fromHexText(tdi);
    const BitVector tdo_bits = BitVector::fromHexText(tdo);
    const BitVector mask_bits = BitVector::fromHexText(mask);
    // The three BitVectors are always built, but an empty string is passed as null so the device
    // sees the vector as not given, not as zero bits long.
    device->shiftRegister(reg, tdi.empty() ? nullptr : &tdi_bits, tdo.empty() ? nullptr : &tdo_bits,
                          mask.empty() ? nullptr : &mask_bits, pause);
  }
  void sir(const std::string& tdi, const std::string& tdo = "", const std::string& mask = "") {
    scan(TapRegister::IR, tdi, tdo, mask);
  }
  void sdr(const std::string& tdi, const std::string& tdo = "", const std::string& mask = "") {
    scan(TapRegister::DR, tdi, tdo, mask);
  }

  // The message of the TapDeviceException `call` throws.
  template <typename Call>
  std::string messageOf(Call call) {
    // Exceptions of any other type propagate and fail the test on their own.
    try {
      call();
    } catch (const TapDeviceException& e) {
      return e.what();
    }
    // Returning a fixed text makes a missing throw show up as a message mismatch.
    return "no exception";
  }
};

// --- construction -----------------------------------------------------------

TEST_F(QK502DeviceTest, ConstructionWritesStatesIntoTheGeneratorAndResets) {
  // Built directly and never begun, so the only recorded call is the constructor's; the state
  // reads Test-Logic-Reset even though Pause-IR was passed as the initial state.
  QK502Device qk502(&generator, QK502Settings::read(*configuration), PIR, UNK);
  EXPECT_EQ(generator.initialState(), PIR);
  EXPECT_EQ(generator.finalState(), UNK);
  EXPECT_EQ(generator.calls(), Calls{"insertSetupReset"});
  EXPECT_EQ(qk502.currentState(), TLR);
}

// Worked values: the default 1 MHz over divider 2 gives 500000 Hz; 3 MHz over 3 gives 1000000 Hz.
// The preload limit is (MaximumVectors - 1) x slot width, so 3 slots of 100 bits give 200, while 1
// or 0 slots give 0.
TEST_F(QK502DeviceTest, ConstructionDerivesClockAndPreloadLimitFromTheSettings) {
  const struct {
    const char* config;
    double tck;
    std::uint32_t preload;
  } cases[] = {
      {"", 500000.0, 10752},  // the defaults: 1 MHz / 2, (4 - 1) x 3584
      {"ClockDivider = 3\nClockFrequency = 3.0E+6\n", 1000000.0, 10752},
      {"ClockDivider = 0\n", 500000.0, 10752},   // not positive counts as 2
      {"ClockDivider = -5\n", 500000.0, 10752},
      {"MaximumVectors = 1\n", 500000.0, 0},     // everything on the fly
      {"MaximumVectors = 0\n", 500000.0, 0},
      {"MaximumVectors = 3\nVectorSlotBitWidth = 100\n", 500000.0, 200},
  };
  // Each case builds its own device from its own configuration; the shared generator's records are
  // not checked here.
  for (const auto& c : cases) {
    configuration = qk502Configuration(c.config);
    QK502Device qk502(&generator, QK502Settings::read(*configuration), UNK, TLR);
    EXPECT_EQ(qk502.tckFrequency(), c.tck) << c.config;
    EXPECT_EQ(qk502.maxPreloadBits(), c.preload) << c.config;
  }
}

// Only a case-insensitive "false" turns emulation off; "0" and unrecognised words leave it on.
TEST_F(QK502DeviceTest, EmulateUnmaskedCompareIsTrueUnlessSetToFalse) {
  const struct {
    const char* value;
    bool emulate;
  } cases[] = {{"true", true}, {"False", false}, {"FALSE", false}, {"TRUE", true},
               {"maybe", true}, {"0", true}};
  for (const auto& c : cases) {
    configuration = qk502Configuration(std::string("EmulateUnmaskedCompare = ") + c.value + "\n");
    QK502Device qk502(&generator, QK502Settings::read(*configuration), UNK, TLR);
    EXPECT_EQ(qk502.emulateUnmaskedCompare(), c.emulate) << c.value;
  }
}

// --- begin and finish -------------------------------------------------------

TEST_F(QK502DeviceTest, BeginWithUnknownStateProgramsAndResetsTheTap) {
  // From an unknown state, begin() writes the configuration registers and sends an empty vector
  // that brings the TAP to Test-Logic-Reset.
  QK502Device qk502(&generator, QK502Settings::read(*configuration), UNK, TLR);
  generator.clearCalls();
  qk502.begin();
  EXPECT_EQ(generator.calls(), (Calls{"openExecutionBlock MAIN", "insertConfigurationRegisters",
                                      "insertEmptyVector 0503007C 0"}));
  EXPECT_EQ(qk502.currentState(), TLR);
}

// A known start state needs no reset, so begin() only opens the MAIN block and the state stays
// Run-Test/Idle.
TEST_F(QK502DeviceTest, BeginWithKnownStateOnlyOpensTheProgram) {
  QK502Device qk502(&generator, QK502Settings::read(*configuration), RTI, TLR);
  generator.clearCalls();
  qk502.begin();
  EXPECT_EQ(generator.calls(), Calls{"openExecutionBlock MAIN"});
  EXPECT_EQ(qk502.currentState(), RTI);
  generator.clearCalls();
  // The first scan starts from Run-Test/Idle: pre-shift 1, 1, 0.
  const BitVector tdi = BitVector::fromHexText("AB");
  qk502.shiftRegister(TapRegister::IR, &tdi, nullptr, nullptr, false);
  EXPECT_EQ(generator.calls(),
            Calls{"insertMacro 13010330 tdi=AB tdo= mask= expect=0 useMask=0 onTheFly=0"});
}

// Run-Test/Idle is already the state after start(), and an unknown final state asks for nothing,
// so those two cases write no movement vector. The Pause-DR code equals the one goToStates({PDR})
// produces from Run-Test/Idle.
TEST_F(QK502DeviceTest, FinishMovesToTheFinalStateOnlyWhenNeeded) {
  const struct {
    TapState final;
    Calls calls;
  } cases[] = {
      {TLR, {"insertEmptyVector 03030070 0", "writeOutput", "closeExecutionBlock MAIN"}},
      {RTI, {"writeOutput", "closeExecutionBlock MAIN"}},
      {UNK, {"writeOutput", "closeExecutionBlock MAIN"}},
      {PDR, {"insertEmptyVector 04030028 0", "writeOutput", "closeExecutionBlock MAIN"}},
  };
  // start() inside the loop clears the previous case's calls, so each comparison sees one finish()
  // only.
  for (const auto& c : cases) {
    start(RTI, c.final);
    device->finish();
    EXPECT_EQ(generator.calls(), c.calls) << tapStateShortName(c.final);
  }
}

// --- scans --------------------------------------------------------------------

TEST_F(QK502DeviceTest, ScanWithExpectedDataUsesTheCaptureMacro) {
  start();
  // Under the default flags the TDO of this scan is not kept, so the next scan, which has no TDO,
  // uses the plain macro without compare.
  sir("AB", "CD");
  sir("AB");
  EXPECT_EQ(generator.calls(),
            (Calls{"insertMacro D3020330 tdi=AB tdo=CD mask=00 expect=1 useMask=1 onTheFly=0",
                   "insertMacro 13010330 tdi=AB tdo= mask= expect=0 useMask=0 onTheFly=0"}));
  EXPECT_EQ(device->currentState(), RTI);
}

TEST_F(QK502DeviceTest, PausedScansPassThroughThePauseState) {
  start();
  // No MASK is given here, yet F0 is used as given; the end state is still the default
  // Run-Test/Idle, so the scan passes through Pause-IR on its way there.
  scan(TapRegister::IR, "12", "34", "F0", true);  // post-shift 0, 1, 1, 0
  device->setEndState(PIR, TapRegister::IR);
  scan(TapRegister::IR, "12", "", "", true);  // ends in the pause state: post-shift 0
  scan(TapRegister::IR, "12");                // pre-shift from Pause-IR: 1, 1, 1, 1, 0
  EXPECT_EQ(generator.calls(),
            (Calls{"insertMacro E3020D30 tdi=12 tdo=34 mask=F0 expect=1 useMask=1 onTheFly=0",
                   "insertMacro 0B010130 tdi=12 tdo= mask= expect=0 useMask=0 onTheFly=0",
                   "insertMacro 0D01013C tdi=12 tdo= mask= expect=0 useMask=0 onTheFly=0"}));
  EXPECT_EQ(device->currentState(), PIR);
}

// The DR end state is set on its own and does not change how IR scans end.
TEST_F(QK502DeviceTest, DrScanEndsInItsOwnEndState) {
  start();
  device->setEndState(PDR, TapRegister::DR);
  // An end state for the Undefined register changes nothing, so the scan still ends in Pause-DR.
  device->setEndState(SIR, TapRegister::Undefined);  // ignored
  sdr("1234", "5678", "FFFF");
  EXPECT_EQ(generator.calls(),
            Calls{"insertMacro CA020120 tdi=1234 tdo=5678 mask=FFFF expect=1 useMask=1 onTheFly=0"});
  EXPECT_EQ(device->currentState(), PDR);
}

// A register's scans reuse the codes of its last scan only when they start in
// the same state and ask for the same end, pause and header/trailer choice.
TEST_F(QK502DeviceTest, ScanCodesFollowEveryChangeBetweenScans) {
  // Every line below emits exactly one macro, so the 13 expected codes map one by one, in order,
  // to these 13 scans.
  start();
  const BitVector a5 = BitVector::fromHexText("A5");
  sdr("01");
  sdr("01");                                     // the same again
  device->setEndState(PDR, TapRegister::DR);
  sdr("01");                                     // another end state
  sdr("01");                                     // another start state
  scan(TapRegister::DR, "01", "", "", true);     // paused, already ending there
  device->setEndState(RTI, TapRegister::DR);
  scan(TapRegister::DR, "01", "", "", true);     // paused on the way
  scan(TapRegister::DR, "01", "", "", true);     // the same from the run state
  sdr("01");                                     // not paused
  device->setHeaderTrailer(a5, HeaderTrailerKind::DRHeader);
  sdr("01");                                     // with a header
  device->setHeaderTrailer(a5, HeaderTrailerKind::DRTrailer);
  sdr("01");                                     // and a trailer
  sir("01");                                     // the other register
  sdr("01");
  device->goToStates({PDR}, StateTiming::Immediate);
  sdr("01");                                     // after a state move
  std::vector<std::string> codes;
  for (const std::string& call : generator.calls()) {
    // rfind with position 0 tests for the prefix; offset 12 skips "insertMacro " and the next 8
    // characters are the macro code.
    if (call.rfind("insertMacro ", 0) == 0) codes.push_back(call.substr(12, 8));
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"12010320", "12010320", "0A010120", "0C010138", "0C010138", "24010D38",
                                             "22010D20", "12010320", "12110320", "12190320", "13010330",
                                             "12190320", "14190338"}));
  EXPECT_EQ(device->currentState(), RTI);
}

// Reaching Pause-IR after a paused DR scan needs more than the seven post-shift clocks the macro
// can hold, so the device refuses before it records anything.
TEST_F(QK502DeviceTest, PostShiftBeyondSevenClocksThrowsBeforeAnyCall) {
  start();
  device->setEndState(PIR, TapRegister::DR);
  EXPECT_EQ(messageOf([&] { scan(TapRegister::DR, "01", "", "", true); }),
            "Excess post-shift bits in QK502::TapMacro");
  EXPECT_TRUE(generator.calls().empty());
}

// By default TDI and MASK persist between scans of a register, but TDO does not, so the third scan
// reuses TDI 1234 and has no compare.
TEST_F(QK502DeviceTest, StoredVectorsFollowTheConverterFlags) {
  start();
  sdr("1234", "5678", "FFFF");
  sdr("", "5678");  // TDI and MASK kept
  sdr("");          // TDO applies to its own scan only
  EXPECT_EQ(
      generator.calls(),
      (Calls{"insertMacro D2020320 tdi=1234 tdo=5678 mask=FFFF expect=1 useMask=1 onTheFly=0",
             "insertMacro D2020320 tdi=1234 tdo=5678 mask=FFFF expect=1 useMask=1 onTheFly=0",
             "insertMacro 12010320 tdi=1234 tdo= mask= expect=0 useMask=0 onTheFly=0"}));
}

// The IR scan without TDI or MASK gets back AB and 0F, even though a DR scan with other data came
// in between.
TEST_F(QK502DeviceTest, IrAndDrKeepSeparateVectors) {
  start();
  sir("AB", "CD", "0F");
  sdr("1234");
  sir("", "CD");
  EXPECT_EQ(generator.calls(),
            (Calls{"insertMacro D3020330 tdi=AB tdo=CD mask=0F expect=1 useMask=1 onTheFly=0",
                   "insertMacro 12010320 tdi=1234 tdo= mask= expect=0 useMask=0 onTheFly=0",
                   "insertMacro D3020330 tdi=AB tdo=CD mask=0F expect=1 useMask=1 onTheFly=0"}));
}

// keepTdi off leaves the second scan with no TDI, and keepMask off replaces 0F with the emulated
// 00. keepTdo on carries TDO 34 into the third scan.
TEST_F(QK502DeviceTest, OtherFlagsDropOrDeferStoredVectors) {
  Flags forget;
  forget.keepTdi = false;
  forget.keepMask = false;
  forget.keepTdo = true;
  start(RTI, TLR, forget);
  sdr("01", "12", "0F");
  sdr("", "34");
  sdr("");
  EXPECT_EQ(generator.calls(),
            (Calls{"insertMacro D2020320 tdi=01 tdo=12 mask=0F expect=1 useMask=1 onTheFly=0",
                   "insertMacro D2020320 tdi= tdo=34 mask=00 expect=1 useMask=1 onTheFly=0",
                   "insertMacro D2020320 tdi= tdo=34 mask=00 expect=1 useMask=1 onTheFly=0"}));

  // With a deferred update, each scan compares with the TDO and MASK stored before it. The third
  // scan gets nothing because the second gave no TDO and TDO is not kept.
  Flags defer;
  defer.deferExpectedUpdate = true;
  start(RTI, TLR, defer);
  sdr("01", "12", "0F");  // compares with what was stored before: nothing
  sdr("02");              // now the TDO and MASK of the scan before
  sdr("03");
  EXPECT_EQ(generator.calls(),
            (Calls{"insertMacro 12010320 tdi=01 tdo= mask= expect=0 useMask=0 onTheFly=0",
                   "insertMacro D2020320 tdi=02 tdo=12 mask=0F expect=1 useMask=1 onTheFly=0",
                   "insertMacro 12010320 tdi=03 tdo= mask= expect=0 useMask=0 onTheFly=0"}));
}

// With emulation off, a TDO without MASK gives a different macro code, an empty mask and
// useMask=0.
TEST_F(QK502DeviceTest, UnmaskedCompareWithoutEmulationSendsNoMask) {
  startWith("EmulateUnmaskedCompare = false\n");
  sdr("1234", "5678");
  EXPECT_EQ(generator.calls(),
            Calls{"insertMacro 92020320 tdi=1234 tdo=5678 mask= expect=1 useMask=0 onTheFly=0"});
}

// SDR 8 ... MASK(0F); SDR 16 TDI(0000) TDO(1234); must compare the 16-bit scan
// on every bit, not with the 8-bit mask of the scan before.
TEST_F(QK502DeviceTest, MaskOfAnotherLengthIsDroppedWhenTdoComesWithoutMask) {
  // The 8-bit mask 0F cannot apply to a 16-bit TDO, so the emulated 0000 replaces it. Later 8-bit
  // scans then get the emulated 00, not 0F, until a new MASK such as 3C is given; a later
  // same-length scan keeps 3C.
  start();
  sdr("00", "12", "0F");
  sdr("0000", "1234");
  sdr("00", "12");  // the dropped mask stays dropped
  sdr("00", "12", "3C");
  sdr("00", "56");  // same length: the mask still applies
  EXPECT_EQ(generator.calls(),
            (Calls{"insertMacro D2020320 tdi=00 tdo=12 mask=0F expect=1 useMask=1 onTheFly=0",
                   "insertMacro D2020320 tdi=0000 tdo=1234 mask=0000 expect=1 useMask=1 onTheFly=0",
                   "insertMacro D2020320 tdi=00 tdo=12 mask=00 expect=1 useMask=1 onTheFly=0",
                   "insertMacro D2020320 tdi=00 tdo=12 mask=3C expect=1 useMask=1 onTheFly=0",
                   "insertMacro D2020320 tdi=00 tdo=56 mask=3C expect=1 useMask=1 onTheFly=0"}));

  // The same sequence with emulation off drops the stale mask and sends no mask at all.
  startWith("EmulateUnmaskedCompare = false\n");
  sdr("00", "12", "0F");
  sdr("0000", "1234");
  EXPECT_EQ(generator.calls(),
            (Calls{"insertMacro D2020320 tdi=00 tdo=12 mask=0F expect=1 useMask=1 onTheFly=0",
                   "insertMacro 92020320 tdi=0000 tdo=1234 mask= expect=1 useMask=0 onTheFly=0"}));
}

// The emulated mask is rebuilt for every scan at that scan's TDO length, here 16, 8, 12 and 16
// bits; it is not carried over from the previous scan.
TEST_F(QK502DeviceTest, EmulatedMaskHasTheLengthOfEachScansTdo) {
  start();
  sdr("0000", "1234");
  sdr("00", "12");
  sdr("000", "123");
  sdr("0000", "1234");
  EXPECT_EQ(generator.calls(),
            (Calls{"insertMacro D2020320 tdi=0000 tdo=1234 mask=0000 expect=1 useMask=1 onTheFly=0",
                   "insertMacro D2020320 tdi=00 tdo=12 mask=00 expect=1 useMask=1 onTheFly=0",
                   "insertMacro D2020320 tdi=000 tdo=123 mask=000 expect=1 useMask=1 onTheFly=0",
                   "insertMacro D2020320 tdi=0000 tdo=1234 mask=0000 expect=1 useMask=1 onTheFly=0"}));
}

TEST_F(QK502DeviceTest, LongScansAreLoadedOnTheFly) {
  start();
  // Vectors longer than 16 bits are recorded as "<n bits>" instead of hex, which keeps the
  // expected strings short.
  generator.setPrintLimit(16);
  const BitVector fits(10752, true);   // (4 - 1) x 3584 bits still fit the vector memory
  const BitVector longer(10753, true);
  // 10752 bits equals maxPreloadBits under the defaults, so the scan is still held; one more bit
  // switches to on-the-fly loading and the other macro code. No MASK is passed, so the mask shown
  // is the emulated one.
  device->shiftRegister(TapRegister::DR, &fits, &fits, nullptr, false);
  device->shiftRegister(TapRegister::DR, &longer, &longer, nullptr, false);
  device->shiftRegister(TapRegister::DR, &longer, nullptr, nullptr, false);
  EXPECT_EQ(
      generator.calls(),
      (Calls{"insertMacro D2020320 tdi=<10752 bits> tdo=<10752 bits> mask=<10752 bits> expect=1 "
             "useMask=1 onTheFly=0",
             "insertMacro 12020320 tdi=<10753 bits> tdo=<10753 bits> mask=<10753 bits> expect=1 "
             "useMask=1 onTheFly=1",
             "insertMacro 12010320 tdi=<10753 bits> tdo= mask= expect=0 useMask=0 onTheFly=1"}));
}

// The device and the vector-slot cache follow one capacity rule. With the
// defaults (4 vector slots of 3584 bits) a scan of up to 10,719 bits is
// cached in the slots; one of 10,720 to 10,752 bits is held in vector memory
// by its macro code (bits 30 and 31) but sent through slot 0, as its slot
// header takes it past the last slot; a longer one is loaded on the fly.
TEST(QK502DeviceCapacityTest, ScansAreCachedHeldOrLoadedOnTheFlyByOneRule) {
  // Each case gives the expected slot number and whether the scan stays in vector memory rather
  // than being loaded on the fly.
  struct Case {
    std::uint32_t bits;
    std::uint32_t slot;
    bool held;
  };
  const Case cases[] = {{10700, 1, true}, {10719, 1, true},  {10720, 0, true}, {10730, 0, true},
                        {10752, 0, true}, {10753, 0, false}, {10760, 0, false}};
  for (const Case& c : cases) {
    const auto configuration = qk502Configuration("DeviceType = QK502\n");
    const QK502Settings settings = QK502Settings::read(*configuration);
    std::stringstream out;
    std::ostringstream console_text;
    converter::console::StreamConsoleSink console(console_text, console_text);
    // A real generator is used because slot placement shows only in the written bytes; console
    // output goes to a string and is not checked.
    converter::generator::QK502Generator generator(settings, &out, converter::generator::ByteOrder::LittleEndian,
                                                   console);
    QK502Device device(&generator, settings, RTI, TLR);
    device.begin();
    const BitVector data(c.bits, true);
    device.shiftRegister(TapRegister::DR, &data, &data, &data, false);
    device.finish();

    // The scan's macro record and vector record come first.
    const std::string file = out.str();
    // word(i) reads the i-th 32-bit word of the output. The ASSERTs on the record markers stop a
    // case before it reads a code or control word from a shifted position.
    const auto word = [&](std::size_t i) { return converter::generator::test_bytes::word(file, i); };
    ASSERT_EQ(0xFFFF0002u, word(24)) << c.bits;
    const std::uint32_t code = word(28);
    ASSERT_EQ(0xFFFF0003u, word(29)) << c.bits;
    const std::uint32_t control = word(32);
    EXPECT_EQ(c.held ? 0xD2020320u : 0x12020320u, code) << c.bits;
    // The low eight bits of the control word are compared with the expected slot: 1 up to 10719
    // bits, 0 from 10720 bits on.
    EXPECT_EQ(c.slot, control & 0xFF) << c.bits;
    EXPECT_EQ(!c.held, (control & (1u << 17)) != 0) << c.bits;  // loaded on the fly
    EXPECT_EQ(0x000C0000u, control & 0x000C0000u) << c.bits;     // expect TDO, use the mask
  }
}

// The loadOnTheFly flag makes even an 8-bit scan load on the fly.
TEST_F(QK502DeviceTest, EveryScanIsOnTheFlyUnderTheOptionOrWithOneVectorSlot) {
  Flags on_the_fly;
  on_the_fly.loadOnTheFly = true;
  start(RTI, TLR, on_the_fly);
  sdr("12", "34", "0F");
  sdr("12");
  EXPECT_EQ(generator.calls(),
            (Calls{"insertMacro 12020320 tdi=12 tdo=34 mask=0F expect=1 useMask=1 onTheFly=1",
                   "insertMacro 12010320 tdi=12 tdo= mask= expect=0 useMask=0 onTheFly=1"}));

  // One vector slot gives a preload limit of 0, so every scan is loaded on the fly without the
  // flag.
  startWith("MaximumVectors = 1\n");
  sdr("12", "34");
  EXPECT_EQ(generator.calls(),
            Calls{"insertMacro 12020320 tdi=12 tdo=34 mask=00 expect=1 useMask=1 onTheFly=1"});
}

TEST_F(QK502DeviceTest, OtherRegistersAreIgnored) {
  start();
  scan(TapRegister::Undefined, "12", "34");
  // A register value outside the enumerators is ignored like Undefined: no call is recorded and
  // the state is unchanged.
  scan(static_cast<TapRegister>(3), "12", "34");
  EXPECT_TRUE(generator.calls().empty());
  EXPECT_EQ(device->currentState(), RTI);
}

// --- headers and trailers -----------------------------------------------------

TEST_F(QK502DeviceTest, HeadersAndTrailersSelectBuffersAndSendOnlyChangedPatterns) {
  // The recorded calls show buffer 1 for the IR header, 2 for the IR trailer and 4 for the DR
  // trailer. A pattern is sent when a buffer's content changes, not when a scan uses it.
  start();
  const BitVector a5 = BitVector::fromHexText("A5");
  const BitVector three = BitVector::fromHexText("3");
  device->setHeaderTrailer(a5, HeaderTrailerKind::IRHeader);
  device->setHeaderTrailer(three, HeaderTrailerKind::IRTrailer);
  device->setHeaderTrailer(three, HeaderTrailerKind::DRTrailer);
  sir("01");
  sdr("01");
  device->setHeaderTrailer(a5, HeaderTrailerKind::IRHeader);  // unchanged: nothing sent
  // An empty pattern turns the IR header off without sending anything, and the buffer keeps A5.
  // Turning A5 on again therefore sends nothing, while 5A is sent because it changes the buffer.
  device->setHeaderTrailer(BitVector(), HeaderTrailerKind::IRHeader);  // off, nothing sent
  sir("01");
  device->setHeaderTrailer(a5, HeaderTrailerKind::IRHeader);  // on again, still held
  sir("01");
  device->setHeaderTrailer(BitVector::fromHexText("5A"), HeaderTrailerKind::IRHeader);
  EXPECT_EQ(generator.calls(),
            (Calls{"insertBuffer A5 1", "insertBuffer 3 2", "insertBuffer 3 4",
                   "insertMacro 130D0330 tdi=01 tdo= mask= expect=0 useMask=0 onTheFly=0",
                   "insertMacro 12150320 tdi=01 tdo= mask= expect=0 useMask=0 onTheFly=0",
                   "insertMacro 13090330 tdi=01 tdo= mask= expect=0 useMask=0 onTheFly=0",
                   "insertMacro 130D0330 tdi=01 tdo= mask= expect=0 useMask=0 onTheFly=0",
                   "insertBuffer 5A 1"}));
}

TEST_F(QK502DeviceTest, HeaderKindsOutsideTheTableAreIgnored) {
  start();
  const BitVector a5 = BitVector::fromHexText("A5");
  device->setHeaderTrailer(a5, HeaderTrailerKind::Undefined);
  // Kinds outside the table change neither buffers nor macro codes, as the two plain codes below
  // show.
  device->setHeaderTrailer(a5, static_cast<HeaderTrailerKind>(5));
  sir("01");
  sdr("01");
  EXPECT_EQ(generator.calls(),
            (Calls{"insertMacro 13010330 tdi=01 tdo= mask= expect=0 useMask=0 onTheFly=0",
                   "insertMacro 12010320 tdi=01 tdo= mask= expect=0 useMask=0 onTheFly=0"}));
}

// --- RUNTEST ------------------------------------------------------------------

TEST_F(QK502DeviceTest, RunTestPacksEntryAndEndPaths) {
  start();
  // TCK and SCK runs of 100 clocks give the same vector, and repeating a run sends it again.
  device->runTest(RTI, RTI, TapSignal::TCK, 100);
  device->runTest(RTI, RTI, TapSignal::TCK, 100);
  device->runTest(RTI, RTI, TapSignal::SCK, 100);
  // A count of 0 still sends a vector for the entry path, and the TAP stays in Pause-DR because
  // the end state is unknown.
  device->runTest(PDR, UNK, TapSignal::Unknown, 0);  // entry 1, 0, 1, 0; stays in Pause-DR
  device->runTest(UNK, RTI, TapSignal::TCK, 5);       // no entry path, post 1, 1, 0
  EXPECT_EQ(generator.calls(),
            (Calls{"insertEmptyVector 08200000 100", "insertEmptyVector 08200000 100",
                   "insertEmptyVector 08200000 100", "insertEmptyVector 03200050 0",
                   "insertEmptyVector 1F200600 5"}));
  EXPECT_EQ(device->currentState(), RTI);
}

TEST_F(QK502DeviceTest, RunTestEndPathBeyondSevenClocksThrowsBeforeAnyCall) {
  start();
  // Going from Pause-DR to Exit2-IR after the run needs more than seven post clocks, so runTest
  // throws before recording anything.
  EXPECT_EQ(messageOf([&] { device->runTest(PDR, E2I, TapSignal::TCK, 10); }),
            "Excess post-shift bits in QK502::TapMacro");
  EXPECT_TRUE(generator.calls().empty());
}

TEST_F(QK502DeviceTest, RunTestTimesBecomeClocksAtTheTckFrequency) {
  start();  // 1 MHz / 2
  // Times become clocks at the TCK frequency: 1.0E-3 s x 500000 Hz = 500 clocks; a given count of
  // 600 is larger and wins.
  device->runTestMinTime(RTI, RTI, TapSignal::Unknown, 0, 1.0E-3);
  device->runTestMinTime(RTI, RTI, TapSignal::TCK, 600, 1.0E-3);  // the larger wins
  device->runTestMinTime(RTI, RTI, TapSignal::TCK, 7, 0.0);
  // The maximum of 1.0E-3 s caps 1000 clocks at 500. Next, a minimum of 1.0E-3 s gives 500 clocks
  // under a 2 s cap. Last, the minimum's 1000 clocks exceed the maximum's 500, and the maximum
  // wins.
  device->runTestMinMaxTime(RTI, RTI, TapSignal::TCK, 1000, 0.0, 1.0E-3);  // cut to 500
  device->runTestMinMaxTime(RTI, RTI, TapSignal::TCK, 0, 1.0E-3, 2.0);
  device->runTestMinMaxTime(RTI, RTI, TapSignal::TCK, 0, 2.0E-3, 1.0E-3);  // max wins
  EXPECT_EQ(generator.calls(),
            (Calls{"insertEmptyVector 08200000 500", "insertEmptyVector 08200000 600",
                   "insertEmptyVector 08200000 7", "insertEmptyVector 08200000 500",
                   "insertEmptyVector 08200000 500", "insertEmptyVector 08200000 500"}));

  // 3 MHz over divider 3 gives 1000000 Hz, so 1.0E-3 s becomes 1000 clocks.
  startWith("ClockDivider = 3\nClockFrequency = 3.0E+6\n");
  device->runTestMinTime(RTI, RTI, TapSignal::Unknown, 0, 1.0E-3);
  EXPECT_EQ(generator.calls(), Calls{"insertEmptyVector 08200000 1000"});
}

// The run counter has 32 bits: a minimum time beyond it must fail rather than
// wrap into a shorter run, and a maximum beyond it bounds nothing.
TEST_F(QK502DeviceTest, RunTestTimesBeyondTheClockCounter) {
  // 2 Hz over the default divider 2 gives 1 Hz, so seconds equal clocks. 4294967295.9 s truncates
  // to 4294967295, the largest 32-bit count.
  startWith("ClockFrequency = 2\n");  // one clock per second
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  device->runTestMinTime(RTI, RTI, TapSignal::TCK, 3, 4294967295.9);  // truncated, still fits
  EXPECT_EQ(generator.calls(), Calls{"insertEmptyVector 08200000 4294967295"});

  // A minimum of 2^32 clocks or more, an infinite or negative time, or NaN throws with no call
  // recorded; a given count of 3 does not prevent the error.
  for (const double seconds : {4294967296.0, 4294967303.0, 1.0E300, inf, -inf, nan, -1.0}) {
    generator.clearCalls();
    EXPECT_EQ(messageOf([&] { device->runTestMinTime(RTI, RTI, TapSignal::TCK, 3, seconds); }),
              "RUNTEST time exceeds 4294967295 clocks")
        << seconds;
    EXPECT_TRUE(generator.calls().empty()) << seconds;
  }

  // Maximums the counter cannot bound, including negative and NaN ones, are ignored, so the given
  // count of 4000000000 is used as is; the 1 s minimum gives only 1 clock.
  for (const double maximum : {4294967296.0, 1.0E300, inf, -1.0, nan}) {
    generator.clearCalls();
    device->runTestMinMaxTime(RTI, RTI, TapSignal::TCK, 4000000000U, 1.0, maximum);
    EXPECT_EQ(generator.calls(), Calls{"insertEmptyVector 08200000 4000000000"}) << maximum;
  }
}

// --- STATE and raw TMS ---------------------------------------------------------

TEST_F(QK502DeviceTest, StateListsBecomeOneStateMacro) {
  start();
  // Each list becomes one empty vector, even an empty list or a move to the state the TAP is
  // already in. The Immediate path from Pause-DR joins 1,1,0 and 1,0,1,0 into seven clocks.
  device->goToStates({RTI}, StateTiming::Immediate);
  device->goToStates({PDR}, StateTiming::Immediate);
  device->goToStates({}, StateTiming::Immediate);
  device->goToStates({RTI, PDR}, StateTiming::Immediate);  // from Pause-DR: 1, 1, 0 then 1, 0, 1, 0
  // Any timing other than Immediate is ignored, so the state stays Pause-DR.
  device->goToStates({RTI}, StateTiming::PreDRShift);       // other timings do nothing
  EXPECT_EQ(generator.calls(),
            (Calls{"insertEmptyVector 01030000 0", "insertEmptyVector 04030028 0",
                   "insertEmptyVector 00030000 0", "insertEmptyVector 0703002B 0"}));
  EXPECT_EQ(device->currentState(), PDR);
}

TEST_F(QK502DeviceTest, StateListOverSixteenClocksThrowsBeforeAnyCall) {
  start();
  // Under the standard TAP transitions, Run-Test/Idle to Pause-DR takes 4 clocks, Pause-DR to
  // Pause-IR takes 7, and back takes 6. That makes 17 clocks, one over the 16 that a state macro
  // holds.
  EXPECT_EQ(messageOf([&] { device->goToStates({PDR, PIR, PDR}, StateTiming::Immediate); }),
            "Excess total shift bits in QK502::StateMacro");
  EXPECT_TRUE(generator.calls().empty());
}

TEST_F(QK502DeviceTest, ClockTmsClocksTheGivenBits) {
  start();
  // TMS 1,0,1,0 from Run-Test/Idle reaches Pause-DR, and the code matches the state macro for that
  // move.
  device->clockTms(BitVector::fromHexText("5"), StateTiming::Immediate);  // 1, 0, 1, 0
  // Non-Immediate timing is ignored here as well, so F is never clocked.
  device->clockTms(BitVector::fromHexText("F"), StateTiming::PostIRShift);
  EXPECT_EQ(generator.calls(), Calls{"insertEmptyVector 04030028 0"});
  EXPECT_EQ(device->currentState(), PDR);
}

// --- TRST, reset, halt, XUSER ---------------------------------------------------

TEST_F(QK502DeviceTest, TrstOnPutsTheTapIntoResetWithoutClocks) {
  start();
  // TRST On records setting 1 and puts the state at Test-Logic-Reset without a clock. The next IR
  // scan therefore starts its pre-shift from there.
  device->setSignal(TapSignal::TRST, SignalMode::On);
  EXPECT_EQ(device->currentState(), TLR);
  sir("01");  // pre-shift from Test-Logic-Reset: 0, 1, 1, 0
  EXPECT_EQ(generator.calls(),
            (Calls{"insertTrstSetting 1",
                   "insertMacro 14010330 tdi=01 tdo= mask= expect=0 useMask=0 onTheFly=0"}));
}

TEST_F(QK502DeviceTest, TrstOffAndZReleaseTrst) {
  start();
  // Off and Tristate both record setting 2. Absent, Undefined and signals other than TRST record
  // nothing and leave the state at Run-Test/Idle.
  device->setSignal(TapSignal::TRST, SignalMode::Off);
  device->setSignal(TapSignal::TRST, SignalMode::Tristate);
  device->setSignal(TapSignal::TRST, SignalMode::Absent);
  device->setSignal(TapSignal::TRST, SignalMode::Undefined);
  device->setSignal(TapSignal::TMS, SignalMode::On);
  device->setSignal(TapSignal::Unknown, SignalMode::On);
  EXPECT_EQ(generator.calls(), (Calls{"insertTrstSetting 2", "insertTrstSetting 2"}));
  EXPECT_EQ(device->currentState(), RTI);
}

TEST_F(QK502DeviceTest, ResetForgetsScanSettings) {
  start();
  const BitVector a5 = BitVector::fromHexText("A5");
  device->setHeaderTrailer(a5, HeaderTrailerKind::IRHeader);
  device->setEndState(PIR, TapRegister::IR);
  sir("AB", "CD", "0F");
  generator.clearCalls();
  // reset() records two setup-reset calls and clears the stored TDI, MASK, header and end state.
  // The following IR scan starts from Test-Logic-Reset, ends in Run-Test/Idle and gets the
  // emulated mask.
  device->reset();
  sir("", "CD");  // no TDI, no MASK, header off, from Test-Logic-Reset back to RTI
  // The header buffer state was forgotten too, so the same A5 pattern is sent again.
  device->setHeaderTrailer(a5, HeaderTrailerKind::IRHeader);  // sent again
  EXPECT_EQ(generator.calls(),
            (Calls{"insertSetupReset", "insertSetupReset",
                   "insertMacro D4020330 tdi= tdo=CD mask=00 expect=1 useMask=1 onTheFly=0",
                   "insertBuffer A5 1"}));
}

TEST_F(QK502DeviceTest, HaltDoesNothingAndUserExecIsForwarded) {
  start();
  // halt() records nothing and leaves the state unchanged. userExec passes the program name and
  // its arguments, shown bracketed, to the generator in one call.
  device->halt();
  device->userExec("prog", {"a", "b", "x y"});
  EXPECT_EQ(generator.calls(), Calls{"insertUserExec prog [a] [b] [x y]"});
  EXPECT_EQ(device->currentState(), RTI);
}

}  // namespace
}  // namespace converter::device
