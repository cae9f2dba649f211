#pragma once

// RecordingGenerator: a TapGenerator for tests that writes every call into a
// log, one line per call, codes in hex and vectors as SVF hex text, so a test
// can compare what a device produced with one list of strings.
//
// Example:
//   RecordingGenerator generator;
//   device.begin();
//   EXPECT_EQ(generator.calls(), (std::vector<std::string>{
//       "insertConfigurationRegisters", "insertEmptyVector 0503007C 0"}));

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "converter/bitvector/bit_vector.h"
#include "converter/generator/tap_generator.h"

namespace converter::device {

class RecordingGenerator : public converter::generator::TapGenerator {
 public:
  RecordingGenerator()
      : TapGenerator(converter::generator::ByteOrder::LittleEndian, nullptr, nullptr) {}

  /// Every call so far, oldest first.
  const std::vector<std::string>& calls() const { return calls_; }
  /// Forgets the calls so far (for example those of construction and begin()).
  void clearCalls() { calls_.clear(); }

  void insertTrstSetting(converter::tap::TrstSetting setting) override {
    log("insertTrstSetting " + std::to_string(static_cast<int>(setting)));
  }
  void insertBuffer(const BitVector& data, HeaderTrailerKind kind) override {
    log("insertBuffer " + hex(data) + " " + std::to_string(static_cast<int>(kind)));
  }
  void insertOnesVector(std::uint32_t macroCode, std::uint32_t length) override {
    log("insertOnesVector " + code(macroCode) + " " + std::to_string(length));
  }
  void insertMacro(std::uint32_t macroCode, const BitVector& tdi, const BitVector& tdo,
                   const BitVector& mask, converter::generator::ScanFlags flags) override {
    log("insertMacro " + code(macroCode) + " tdi=" + hex(tdi) + " tdo=" + hex(tdo) +
        " mask=" + hex(mask) + " expect=" + flag(flags.expectTdo) + " useMask=" + flag(flags.useMask) +
        " onTheFly=" + flag(flags.loadOnTheFly));
    lastMaskLength_ = mask.length();
    lastTdiLength_ = tdi.length();
  }
  void insertEmptyVector(std::uint32_t macroCode, std::uint32_t length) override {
    log("insertEmptyVector " + code(macroCode) + " " + std::to_string(length));
  }
  void insertUserExec(const std::string& command,
                      const std::vector<std::string>& arguments) override {
    std::string line = "insertUserExec " + command;
    for (const std::string& argument : arguments) line += " [" + argument + "]";
    log(line);
  }
  void openExecutionBlock(const std::string& name) override { log("openExecutionBlock " + name); }
  void closeExecutionBlock(const std::string& name) override { log("closeExecutionBlock " + name); }
  void tagExecutionBlockLocation(const std::string& name) override {
    log("tagExecutionBlockLocation " + name);
  }
  void insertConfigurationRegisters() override { log("insertConfigurationRegisters"); }
  void writeOutput() override { log("writeOutput"); }
  void insertSetupReset() override { log("insertSetupReset"); }

  /// Lengths of the last insertMacro's mask and TDI (for vectors too long to print).
  std::uint32_t lastMaskLength() const { return lastMaskLength_; }
  std::uint32_t lastTdiLength() const { return lastTdiLength_; }
  /// When set, vectors longer than this many bits are logged as "<N bits>".
  void setPrintLimit(std::uint32_t bits) { printLimit_ = bits; }

 private:
  void log(std::string line) { calls_.push_back(std::move(line)); }
  std::string hex(const BitVector& vector) const {
    if (vector.length() > printLimit_) return "<" + std::to_string(vector.length()) + " bits>";
    return vector.toHexText();
  }
  static std::string code(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
  }
  static std::string flag(bool value) { return value ? "1" : "0"; }

  std::vector<std::string> calls_;
  std::uint32_t lastMaskLength_ = 0;
  std::uint32_t lastTdiLength_ = 0;
  std::uint32_t printLimit_ = 4096;
};

}  // namespace converter::device
