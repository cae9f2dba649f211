#pragma once

// QK502Generator: the generator for the QK502 scan controller. It records
// every operation of the device as a record in the current execution block,
// counts the uses of each macro code, programs the controller's registers
// from the configuration, and at the end writes one QBX file: per vector an
// optional macro record, an optional vector record with the data the
// controller's slots do not already hold, and a start-register write.
//
// Example:
//   QK502Generator generator(settings, &stream, ByteOrder::LittleEndian, console);
//   generator.openExecutionBlock("MAIN");
//   generator.insertMacro(code, tdi, tdo, mask, {.expectTdo = true, .useMask = true});
//   generator.writeOutput();          // statistics go to the console sink
//   generator.closeExecutionBlock("MAIN");
//
// Failures throw TapGeneratorException with one of the messages below; a
// failed bit-vector store (BitVectorStorageError) and the block store's
// std::runtime_error pass through unchanged.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "converter/config/qk502_settings.h"
#include "converter/console/console_sink.h"
#include "converter/generator/generator_messages.h"
#include "converter/generator/macro_use_table.h"
#include "converter/generator/tap_generator.h"

namespace converter::generator {

// The scratch blocks, the records and the writer are the generator's own
// business: its users see their names only.
class ExecutionBlock;
class QbxFileWriter;
class VectorSlotCache;
struct QbxRegister;
struct QbxVector;


class QK502Generator : public TapGenerator {
 public:
  /// A generator on `settings` that QK502Settings::firstProblem() accepts
  /// (its capacities are not checked again). The statistics of the written
  /// program go to `console`.
  QK502Generator(const converter::config::QK502Settings& settings, std::ostream* output, ByteOrder byteOrder,
                 converter::console::ConsoleSink& console);
  /// Destroys every block, which removes its temporary file.
  ~QK502Generator() override;

  /// Mode 1 records TRST high, mode 2 low, any other mode nothing.
  void insertTrstSetting(TrstSetting setting) override;
  /// Records a header or trailer pattern of kind 1 to 4; other kinds record nothing.
  void insertBuffer(const BitVector& data, HeaderTrailerKind kind) override;
  /// Counts a use of `macroCode` and records a vector of `length` one bits in each part.
  void insertOnesVector(std::uint32_t macroCode, std::uint32_t length) override;
  /// Counts a use of `macroCode` and records a scan with copies of its three vectors.
  void insertMacro(std::uint32_t macroCode, const BitVector& tdi, const BitVector& tdo,
                   const BitVector& mask, ScanFlags flags) override;
  /// Counts a use of `macroCode` and records a vector without data (a move or a run).
  void insertEmptyVector(std::uint32_t macroCode, std::uint32_t length) override;
  /// Records a user command with its arguments.
  void insertUserExec(const std::string& command, const std::vector<std::string>& arguments) override;
  /// Opens a new block, which becomes the current one.
  void openExecutionBlock(const std::string& name) override;
  /// Ends the current block, which must be called `name`.
  void closeExecutionBlock(const std::string& name) override;
  /// Records a marker named `name` in the current block.
  void tagExecutionBlockLocation(const std::string& name) override;
  /// Records the four register writes that program the controller.
  void insertConfigurationRegisters() override;
  /// Writes the whole QBX file and prints the two statistics lines.
  void writeOutput() override;
  /// Records the setup reset; does nothing when no block is current.
  void insertSetupReset() override;

  /// Number of macro slots.
  std::int32_t maximumMacros() const { return maximumMacros_; }
  /// Number of vector slots, slot 0 included.
  std::int32_t maximumVectors() const { return maximumVectors_; }
  /// Bits per vector slot.
  std::int32_t vectorSlotBitWidth() const { return vectorSlotBitWidth_; }
  /// Uses and slots of every macro code recorded.
  const MacroUseTable& macroUses() const { return macroUses_; }
  /// Blocks in opening order.
  const std::vector<std::unique_ptr<ExecutionBlock>>& blocks() const { return blocks_; }
  /// The block receiving records, or null.
  ExecutionBlock* currentBlock() const { return currentBlock_; }

 private:
  const converter::config::QK502Settings settings_;
  converter::console::ConsoleSink& console_;
  /// One controller macro slot as the file has loaded it so far.
  struct MacroSlot {
    bool loaded = false;
    std::uint32_t code = 0;
  };
  // The records read back from the blocks, one of each kind, reused for
  // every record so that long programs allocate nothing per record.
  struct Scratch;

  // The current block; throws when there is none. (Inline: every recorded
  // operation asks.)
  ExecutionBlock& requireBlock() {
    if (!currentBlock_) noBlock();
    return *currentBlock_;
  }
  [[noreturn]] static void noBlock();
  void appendRegister(const QbxRegister& record, const char* failure);
  void writeRecord(ExecutionBlock& block, std::size_t index, Scratch& scratch, QbxFileWriter& writer,
                   VectorSlotCache& cache);
  /// A vector with its macro record when the slot needs loading and the
  /// start-register write that runs it.
  void writeVector(const QbxVector& vector, QbxFileWriter& writer, VectorSlotCache& cache);

  std::int32_t maximumMacros_ = 0;
  std::int32_t maximumVectors_ = 0;
  std::int32_t vectorSlotBitWidth_ = 0;
  MacroUseTable macroUses_{1};
  std::vector<MacroSlot> macroSlots_;
  std::vector<std::unique_ptr<ExecutionBlock>> blocks_;
  ExecutionBlock* currentBlock_ = nullptr;
};

}  // namespace converter::generator
