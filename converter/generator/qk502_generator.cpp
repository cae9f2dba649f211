/*
 * Records every device operation into the current execution block and counts each macro code's
 * uses as vectors arrive. writeOutput then replays all blocks in opening order through a
 * QbxFileWriter. For each vector it looks up the macro slot from the use table, writes a macro
 * record only when that slot holds another code, and writes the vector record the slot cache
 * decides on, followed by a start-register write. Markers are read back but produce nothing.
 * macroSlots_ records what the file has loaded so far and is cleared at each write; the cache's
 * longest vector is noted before flushRecords so the final counts include it.
 */
#include "converter/generator/qk502_generator.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "converter/config/qk502_keys.h"
#include "converter/config/qk502_settings.h"
#include "converter/generator/binary_format.h"
#include "converter/generator/execution_block.h"
#include "converter/generator/qbx_file_writer.h"
#include "converter/generator/vector_memory.h"
#include "converter/generator/vector_slot_cache.h"

namespace converter::generator {

namespace {

using converter::config::QK502Settings;

/// A register image and the bits this programming changes in it.
struct RegisterImage {
  // Starts as the register's reset image; mask gathers the bits the write must change.
  std::uint32_t value;
  std::uint32_t mask = 0;

  /// Writes `field` (already shifted into `bits`) when it differs.
  void change(std::uint32_t bits, std::uint32_t field) {
    // Only differing fields get masked: with value 0x43, change(0x3, 3) finds the loopback bits
    // already 3 and leaves the mask 0.
    if ((value & bits) != field) {
      value = (value & ~bits) | field;
      mask |= bits;
    }
  }
  /// Writes `field` into `bits` and masks them, changed or not.
  void force(std::uint32_t bits, std::uint32_t field) {
    // Masks even an equal field: force(0x8, 0) on 0x43 changes no bit but adds 0x8 to the mask, so
    // the write still drives TRST.
    value = (value & ~bits) | field;
    mask |= bits;
  }
};

}  // namespace

QK502Generator::QK502Generator(const QK502Settings& settings, std::ostream* output, ByteOrder byteOrder,
                               converter::console::ConsoleSink& console)
    : TapGenerator(byteOrder, nullptr, output),
      settings_(settings),
      console_(console),
      maximumMacros_(settings.maximumMacros.value),
      maximumVectors_(settings.maximumVectors.value),
      vectorSlotBitWidth_(settings.vectorSlotBitWidth.value),
      macroUses_(maximumMacros_) {
  // firstProblem() must report nothing; the capacities are not checked again, and under NDEBUG
  // this check compiles away.
  assert(!settings.firstProblem());
  // The file addresses a macro slot in 8 bits, so no more than 256 of them
  // can ever be loaded, however many the configuration names.
  macroSlots_.resize(static_cast<std::size_t>(std::min<std::int32_t>(maximumMacros_, 256)));
}

// Defined here, where ExecutionBlock is a complete type, so the unique_ptr members can destroy
// their blocks.
QK502Generator::~QK502Generator() = default;

// Kept out of line and [[noreturn]] so that the inline requireBlock holds only the null test.
void QK502Generator::noBlock() { throw TapGeneratorException(messages::kNoBlock); }

void QK502Generator::appendRegister(const QbxRegister& record, const char* failure) {
  // The block's false return becomes an exception carrying the caller's message.
  if (!requireBlock().appendRegister(record)) throw TapGeneratorException(failure);
}

void QK502Generator::insertTrstSetting(TrstSetting setting) {
  // Checked before the setting is examined, so a missing block throws even for a setting that
  // records nothing.
  requireBlock();
  if (setting == TrstSetting::Assert) {
    appendRegister(QbxRegister::trstSetting(true), messages::kSetupRegisterFailed);
  } else if (setting == TrstSetting::Release) {
    appendRegister(QbxRegister::trstSetting(false), messages::kSetupRegisterFailed);
  }
}

void QK502Generator::insertBuffer(const BitVector& data, HeaderTrailerKind kind) {
  ExecutionBlock& block = requireBlock();
  // The kind's code is the file's buffer number.
  const int bufferNumber = static_cast<int>(kind);
  // A kind outside 1 to 4 is dropped without a record, but only after requireBlock has thrown for
  // a missing block.
  if (bufferNumber < 1 || bufferNumber > 4) return;
  if (!block.appendBuffer(static_cast<std::uint16_t>(bufferNumber), data)) {
    throw TapGeneratorException(messages::kBufferFailed);
  }
}

void QK502Generator::insertOnesVector(std::uint32_t macroCode, std::uint32_t length) {
  ExecutionBlock& block = requireBlock();
  // The use is counted before the append, so a failed append still leaves it counted in the use
  // table that writeOutput turns into slots.
  macroUses_.countUse(macroCode);
  const BitVector ones(length, true);
  if (!block.appendVector(macroCode, length, false, false, false, ones, ones, ones)) {
    throw TapGeneratorException(messages::kVectorFailed);
  }
}

void QK502Generator::insertMacro(std::uint32_t macroCode, const BitVector& tdi, const BitVector& tdo,
                                 const BitVector& mask, ScanFlags flags) {
  ExecutionBlock& block = requireBlock();
  macroUses_.countUse(macroCode);
  // The scan length is taken from tdi; tdo and mask go in as given, whatever their lengths.
  if (!block.appendVector(macroCode, tdi.length(), flags.expectTdo, flags.useMask, flags.loadOnTheFly, tdi, tdo,
                          mask)) {
    throw TapGeneratorException(messages::kMacroFailed);
  }
}

void QK502Generator::insertEmptyVector(std::uint32_t macroCode, std::uint32_t length) {
  ExecutionBlock& block = requireBlock();
  macroUses_.countUse(macroCode);
  const BitVector empty;
  // The length carries the run count, or 0 for a move, while all three bit vectors stay empty.
  if (!block.appendVector(macroCode, length, false, false, false, empty, empty, empty)) {
    throw TapGeneratorException(messages::kVectorFailed);
  }
}

void QK502Generator::insertUserExec(const std::string& command, const std::vector<std::string>& arguments) {
  ExecutionBlock& block = requireBlock();
  if (!block.appendUserExec(QbxUserExec::build(command, arguments))) {
    throw TapGeneratorException(messages::kUserExecFailed);
  }
}

void QK502Generator::openExecutionBlock(const std::string& name) {
  std::unique_ptr<ExecutionBlock> block;
  // Only a failed allocation is translated; anything else the block's constructor throws passes
  // through.
  try {
    block = std::make_unique<ExecutionBlock>(name);
  } catch (const std::bad_alloc&) {
    throw TapGeneratorException(messages::kBlockAllocationFailed);
  }
  // A block that is still open is not closed first: it stays in blocks_ and is still written, but
  // it receives no more records.
  blocks_.push_back(std::move(block));
  currentBlock_ = blocks_.back().get();
}

void QK502Generator::closeExecutionBlock(const std::string& name) {
  if (!currentBlock_) throw TapGeneratorException(messages::kCloseUnopened);
  if (currentBlock_->name() != name) throw TapGeneratorException(messages::kCloseWrong);
  // The closed block stays in blocks_ so that writeOutput still writes it; only the current
  // pointer is dropped.
  currentBlock_ = nullptr;
}

void QK502Generator::tagExecutionBlockLocation(const std::string& name) {
  if (!requireBlock().appendMarker(name)) throw TapGeneratorException(messages::kTagFailed);
}

void QK502Generator::insertSetupReset() {
  // Unlike the other operations, a missing block is ignored here rather than thrown.
  if (!currentBlock_) return;
  appendRegister(QbxRegister::setupReset(), messages::kSetuprFailed);
}

void QK502Generator::insertConfigurationRegisters() {
  requireBlock();
  const QK502Settings& s = settings_;
  namespace r = registers;

  // Missing or unusable settings leave the images as they are.
  RegisterImage setup{r::kSetupResetValue};
  if (s.use32BitInterface.ok()) {
    setup.change(r::kSetup32BitInterfaceBit, s.use32BitInterface.value ? r::kSetup32BitInterfaceBit : 0);
  }
  if (s.scanBridgeSupport.ok()) {
    setup.change(r::kSetupScanBridgeBit, s.scanBridgeSupport.value ? r::kSetupScanBridgeBit : 0);
  }
  // The word settings hold the codes of the key table's words.
  if (s.tdoSmControlMode.ok()) {
    setup.change(r::kSetupTdoModeBits, s.tdoSmControlMode.value << r::kSetupTdoModeShift);
  }
  if (s.tdoDefaultValue.ok()) {
    setup.change(r::kSetupTdoDefaultBit, s.tdoDefaultValue.value ? r::kSetupTdoDefaultBit : 0);
  }
  if (s.trstMode.ok()) {
    setup.force(r::kSetupTrstBit, s.trstMode.value ? r::kSetupTrstBit : 0);
  }
  if (s.testLoopbackMode.ok()) {
    setup.change(r::kSetupLoopbackBits, s.testLoopbackMode.value);
  }

  // With no usable divider the mask stays 0, so the register record is still written but changes
  // nothing.
  RegisterImage clock{0};
  if (s.clockDivider.ok() && converter::config::allowedNumber(converter::config::QK502Key::kClockDivider,
                                                              s.clockDivider.value)) {
    // The divider is stored whole and masked by 0xFE: a divider of 6 is written as 6, and only bit
    // 0 would be ignored.
    clock.value = static_cast<std::uint32_t>(s.clockDivider.value);
    clock.mask = r::kClockDividerBits;
  }

  // The mask always covers all four interrupt bits, so any interrupt not enabled here is written
  // as disabled.
  std::uint32_t interrupts = 0;
  const auto enable = [&](const converter::config::Setting<bool>& setting, std::uint32_t bit) {
    // A missing or unusable setting counts as disabled.
    if (setting.valueOr(false)) interrupts |= bit;
  };
  enable(s.tdiFullInterruptEnable, r::kIntCtrlTdiFullBit);
  enable(s.tdiHalfFullInterruptEnable, r::kIntCtrlTdiHalfFullBit);
  enable(s.tdoEmptyInterruptEnable, r::kIntCtrlTdoEmptyBit);
  enable(s.tdoHalfEmptyInterruptEnable, r::kIntCtrlTdoHalfEmptyBit);

  // The setup reset is recorded first, so SETUPR holds kSetupResetValue when the masked write
  // built from that value follows.
  appendRegister(QbxRegister::setupReset(), messages::kSetuprFailed);
  appendRegister({r::kClockDivider, clock.mask, clock.value}, messages::kSetuprFailed);
  appendRegister({r::kSetup, setup.mask, setup.value}, messages::kSetuprFailed);
  appendRegister({r::kIntCtrl, r::kIntCtrlInterruptBits, interrupts}, messages::kIntCtrlFailed);
}

// ---- the QBX file ------------------------------------------------------------

struct QK502Generator::Scratch {
  QbxBuffer buffer;
  QbxUserExec userExec;
  QbxRegister reg;
  QbxVector vector;
};

void QK502Generator::writeOutput() {
  // A null stream fails before any macro slot or cache state is set up.
  if (!output_) throw TapGeneratorException(messages::kWriteHeaderFailed);
  const VectorMemory memory(maximumVectors_, vectorSlotBitWidth_);
  VectorSlotCache cache(memory.cachedSlots(), memory.slotWidth());
  // Slots are assigned from the uses counted so far, and every loaded macro slot is forgotten, so
  // a second writeOutput reloads each macro.
  macroUses_.assignSlots();
  std::fill(macroSlots_.begin(), macroSlots_.end(), MacroSlot{});

  QbxFileWriter writer(*output_, byteOrder_);
  // Writes the header with zero counts; rewriteHeader fills them in at the end.
  writer.start(initialState_, finalState_);
  Scratch scratch;
  for (const auto& block : blocks_) {
    for (std::size_t i = 0; i < block->recordCount(); ++i) writeRecord(*block, i, scratch, writer, cache);
  }
  // Lengths served from cached slots do not pass through writeVector's count, so the cache reports
  // its own longest.
  writer.noteLongestVector(cache.longest());
  const QbxCounts counts = writer.flushRecords();
  // The statistics are printed before the header is rewritten, so they appear even when that
  // rewrite throws.
  console_.statistics({counts.longestVector, counts.longestBuffer});
  writer.rewriteHeader();
}

void QK502Generator::writeRecord(ExecutionBlock& block, std::size_t index, Scratch& scratch, QbxFileWriter& writer,
                                 VectorSlotCache& cache) {
  switch (block.recordTag(index)) {
    case qbx::kBufferTag:
      if (!block.readBuffer(index, scratch.buffer)) throw TapGeneratorException(messages::kReadBufferFailed);
      writer.writeBuffer(scratch.buffer);
      break;
    case qbx::kUserExecTag:
      if (!block.readUserExec(index, scratch.userExec)) {
        throw TapGeneratorException(messages::kReadUserExecFailed);
      }
      writer.writeUserExec(scratch.userExec);
      break;
    case qbx::kMarkerTag: {
      // Markers tag places in a block; the file has no record for them.
      int ordinal = 0;
      std::string marker;
      // Markers are still read back, so a marker that cannot be read fails the write even though
      // nothing is written for it.
      if (!block.readMarker(index, marker, ordinal)) throw TapGeneratorException(messages::kReadMarkerFailed);
      break;
    }
    case qbx::kRegisterTag:
      if (!block.readRegister(index, scratch.reg)) throw TapGeneratorException(messages::kReadRegisterFailed);
      writer.writeRegister(scratch.reg, messages::kWriteRegisterFailed);
      break;
    case qbx::kVectorTag:
      if (!block.readVector(index, scratch.vector)) throw TapGeneratorException(messages::kReadVectorFailed);
      writeVector(scratch.vector, writer, cache);
      break;
    default:
      // An unknown tag is skipped without a record or an error.
      break;
  }
}

void QK502Generator::writeVector(const QbxVector& vector, QbxFileWriter& writer, VectorSlotCache& cache) {
  // The file addresses macro slots in one byte, as the control word does.
  const std::uint32_t slot = static_cast<std::uint32_t>(macroUses_.slotOf(vector.macroCode)) & qbx::kControlSlotMask;
  // A slot outside the configured macros throws: with maximumMacros 4, slot 4 is rejected.
  if (slot >= static_cast<std::uint32_t>(maximumMacros_)) {
    throw TapGeneratorException(messages::kInvalidMacroSlot);
  }
  // The file numbers macro slots from 1, so slot 2 is sent as field 3.
  const std::uint32_t slot_field = (slot + 1) & qbx::kControlSlotMask;
  MacroSlot& loaded = macroSlots_[slot];
  // Two vectors in a row with the same code produce one macro record; a different code in that
  // slot reloads it.
  if (!loaded.loaded || loaded.code != vector.macroCode) {
    loaded = {true, vector.macroCode};
    writer.writeMacro(slot_field, vector.macroCode);
  }

  // The cache decides whether the data is sent or already held in a slot; vectors loaded on the
  // fly are kept out of it.
  const VectorSlotCache::Placement p = cache.place(vector.tdi, vector.tdo, vector.mask,
                                                   static_cast<std::uint16_t>(slot_field), vector.length,
                                                   vector.loadOnTheFly);
  writer.writeVector(vector, p, slot_field);

  // Vectors sent on the fly point the interrupt logic at their slot.
  if (settings_.vectorInterruptEnable.valueOr(false) && vector.loadOnTheFly) {
    writer.writeRegister({registers::kIntCtrl, registers::kIntCtrlSlotBits, p.slot & registers::kIntCtrlSlotBits},
                         messages::kWriteStartFailed);
  }
  // Each vector ends with this write: a placement in slot 2 writes 3 into the start register's low
  // three bits.
  writer.writeRegister({registers::kStart, registers::kStartSlotBits, (p.slot + 1) & registers::kStartSlotBits},
                       messages::kWriteStartFailed);
}

}  // namespace converter::generator
