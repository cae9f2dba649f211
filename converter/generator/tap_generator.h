#pragma once

// TapGenerator: the back end that records what the device produces and, when
// the device finishes, writes the output file. It never sees SVF text: it gets
// finished bit vectors and 32-bit macro codes, which it treats as opaque keys.
//
// Errors in this layer: a failure throws TapGeneratorException with one fixed
// message. The execution blocks and the byte writer return a [[nodiscard]]
// bool to their owner (the generator, the QBX writer), which turns false into
// that exception with the message that names what failed. Bit-vector storage
// failures (BitVectorStorageError) and a block whose own files cannot be made
// or read (std::runtime_error) pass through unchanged.

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "converter/bitvector/bit_vector.h"
#include "converter/tap/tap_kinds.h"
#include "converter/tap/tap_state.h"

namespace converter::config {
class TapConfiguration;
}

namespace converter::generator {

using converter::bitvector::BitVector;
using converter::tap::HeaderTrailerKind;
using converter::tap::TapState;
using converter::tap::TrstSetting;

/// How the controller treats one scan's data.
struct ScanFlags {
  /// Compare TDO with the expected value.
  bool expectTdo = false;
  /// Compare only where the mask allows.
  bool useMask = false;
  /// Send the data whole through slot 0 instead of caching it in a vector slot.
  bool loadOnTheFly = false;
};

/// Byte order of every multi-byte value in the output file.
enum class ByteOrder : int { BigEndian = 1, LittleEndian = 2 };

/// A failure of the generator, with one fixed message.
class TapGeneratorException : public std::exception {
 public:
  explicit TapGeneratorException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

class TapGenerator {
 public:
  /// Stores the arguments; both states start as UNK until a device sets them.
  TapGenerator(ByteOrder byteOrder, const converter::config::TapConfiguration* configuration,
               std::ostream* output);
  virtual ~TapGenerator();
  TapGenerator(const TapGenerator&) = delete;
  TapGenerator& operator=(const TapGenerator&) = delete;

  virtual void insertTrstSetting(TrstSetting setting) = 0;
  virtual void insertBuffer(const BitVector& data, HeaderTrailerKind kind) = 0;
  virtual void insertOnesVector(std::uint32_t macroCode, std::uint32_t length) = 0;
  virtual void insertMacro(std::uint32_t macroCode, const BitVector& tdi, const BitVector& tdo,
                           const BitVector& mask, ScanFlags flags) = 0;
  virtual void insertEmptyVector(std::uint32_t macroCode, std::uint32_t length) = 0;
  virtual void insertUserExec(const std::string& command,
                              const std::vector<std::string>& arguments) = 0;
  virtual void openExecutionBlock(const std::string& name) = 0;
  virtual void closeExecutionBlock(const std::string& name) = 0;
  /// (No command of the SVF subset tags a location, so no path calls it.)
  virtual void tagExecutionBlockLocation(const std::string& name) = 0;
  virtual void insertConfigurationRegisters() = 0;
  virtual void writeOutput() = 0;
  virtual void insertSetupReset() = 0;

  ByteOrder byteOrder() const { return byteOrder_; }
  const converter::config::TapConfiguration* configuration() const { return configuration_; }
  std::ostream* output() const { return output_; }
  TapState initialState() const { return initialState_; }
  TapState finalState() const { return finalState_; }
  void setInitialState(TapState state) { initialState_ = state; }
  void setFinalState(TapState state) { finalState_ = state; }

 protected:
  ByteOrder byteOrder_;
  const converter::config::TapConfiguration* configuration_;
  TapState initialState_ = converter::tap::UNK;
  TapState finalState_ = converter::tap::UNK;
  std::ostream* output_;
};

/// The generic generator: accepts every operation and writes nothing.
class TapStubGenerator : public TapGenerator {
 public:
  using TapGenerator::TapGenerator;

  void insertTrstSetting(TrstSetting) override {}
  void insertBuffer(const BitVector&, HeaderTrailerKind) override {}
  void insertOnesVector(std::uint32_t, std::uint32_t) override {}
  void insertMacro(std::uint32_t, const BitVector&, const BitVector&, const BitVector&, ScanFlags) override {}
  void insertEmptyVector(std::uint32_t, std::uint32_t) override {}
  void insertUserExec(const std::string&, const std::vector<std::string>&) override {}
  void openExecutionBlock(const std::string&) override {}
  void closeExecutionBlock(const std::string&) override {}
  void tagExecutionBlockLocation(const std::string&) override {}
  void insertConfigurationRegisters() override {}
  void writeOutput() override {}
  void insertSetupReset() override {}
};

}  // namespace converter::generator
