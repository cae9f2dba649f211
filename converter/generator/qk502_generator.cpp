#include "converter/generator/qk502_generator.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "converter/config/qk502_settings.h"
#include "converter/config/tap_configuration.h"
#include "converter/generator/binary_format.h"
#include "converter/generator/byte_writer.h"
#include "converter/generator/vector_slot_cache.h"

namespace converter::generator {

namespace {

using converter::config::QK502Settings;
using converter::config::TapConfiguration;

struct SettingWord {
  std::string_view word;
  std::uint32_t value;
};

constexpr std::array<SettingWord, 4> kTdoModeWords = {
    {{"Hold", 0}, {"Default1", 1}, {"Default2", 2}, {"Tristate", 3}}};
constexpr std::array<SettingWord, 2> kTdoDefaultWords = {{{"Low", 0}, {"High", 1}}};
constexpr std::array<SettingWord, 2> kTrstWords = {{{"Low", 0}, {"High", 1}}};
constexpr std::array<SettingWord, 4> kLoopbackWords = {
    {{"Normal", 0}, {"TDOtoTDI", 1}, {"TMStoTDI", 2}, {"Safe", 3}}};

constexpr std::array<std::int32_t, 7> kClockDividers = {2, 4, 8, 16, 32, 64, 128};

bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

/// A word setting as one of `words`, compared without regard to case;
/// nothing when the key is missing or the value is none of them.
template <std::size_t N>
std::optional<std::uint32_t> settingWord(const std::optional<std::string>& value,
                                         const std::array<SettingWord, N>& words) {
  if (!value) return std::nullopt;
  for (const SettingWord& w : words) {
    if (sameWord(*value, w.word)) return w.value;
  }
  return std::nullopt;
}

/// A register image and the bits this programming changes in it.
struct RegisterImage {
  std::uint32_t value;
  std::uint32_t mask = 0;

  /// Writes `field` (already shifted into `bits`) when it differs.
  void change(std::uint32_t bits, std::uint32_t field) {
    if ((value & bits) != field) {
      value = (value & ~bits) | field;
      mask |= bits;
    }
  }
  /// Writes `field` into `bits` and masks them, changed or not.
  void force(std::uint32_t bits, std::uint32_t field) {
    value = (value & ~bits) | field;
    mask |= bits;
  }
};

}  // namespace

QK502Generator::QK502Generator(const converter::config::TapConfiguration* configuration,
                               const QK502Settings& settings, std::ostream* output,
                               ByteOrder byteOrder, converter::console::ConsoleSink& console)
    : TapGenerator(byteOrder, configuration, output), settings_(settings), console_(console) {
  // The values are checked in this order, so the first bad key is the one
  // reported.
  if (!settings.maximumVectors.ok()) throw TapGeneratorException(messages::kMaximumVectorsInvalid);
  maximumVectors_ = settings.maximumVectors.value;
  // The start register names a vector slot in three bits, so a ninth slot
  // would start the wrong vector.
  if (maximumVectors_ > kMaximumVectorSlots) throw TapGeneratorException(messages::kMaximumVectorsTooLarge);
  if (!settings.vectorSlotBitWidth.ok()) throw TapGeneratorException(messages::kSlotWidthInvalid);
  vectorSlotBitWidth_ = settings.vectorSlotBitWidth.value;
  // Slots per vector are counted by dividing by the width.
  if (vectorSlotBitWidth_ < 1) throw TapGeneratorException(messages::kSlotWidthTooSmall);
  if (!settings.maximumMacros.ok()) throw TapGeneratorException(messages::kMaximumMacrosInvalid);
  maximumMacros_ = settings.maximumMacros.value;
  // The macro-slot share of each slot is the total use divided by the slot count.
  if (maximumMacros_ < 1) throw TapGeneratorException(messages::kMaximumMacrosTooSmall);
  macroUses_ = MacroUseTable(maximumMacros_);
  // The file addresses a macro slot in 8 bits, so no more than 256 of them
  // can ever be loaded, however many the configuration names.
  macroSlots_.resize(static_cast<std::size_t>(std::min<std::int32_t>(maximumMacros_, 256)));
}

QK502Generator::~QK502Generator() = default;

ExecutionBlock& QK502Generator::requireBlock() {
  if (!currentBlock_) throw TapGeneratorException(messages::kNoBlock);
  return *currentBlock_;
}

void QK502Generator::appendRegister(const QbxRegister& record, const char* failure) {
  if (!requireBlock().appendRegister(record)) throw TapGeneratorException(failure);
}

void QK502Generator::insertTrstSetting(TrstSetting setting) {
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
  if (bufferNumber < 1 || bufferNumber > 4) return;
  if (!block.appendBuffer(static_cast<std::uint16_t>(bufferNumber), data)) {
    throw TapGeneratorException(messages::kBufferFailed);
  }
}

void QK502Generator::insertOnesVector(std::uint32_t macroCode, std::uint32_t length) {
  ExecutionBlock& block = requireBlock();
  macroUses_.countUse(macroCode);
  const BitVector ones(length, true);
  if (!block.appendVector(macroCode, length, false, false, false, ones, ones, ones)) {
    throw TapGeneratorException(messages::kVectorFailed);
  }
}

void QK502Generator::insertMacro(std::uint32_t macroCode, const BitVector& tdi, const BitVector& tdo,
                                 const BitVector& mask, bool expectTdo, bool useMask,
                                 bool loadOnTheFly) {
  ExecutionBlock& block = requireBlock();
  macroUses_.countUse(macroCode);
  if (!block.appendVector(macroCode, tdi.length(), expectTdo, useMask, loadOnTheFly, tdi, tdo, mask)) {
    throw TapGeneratorException(messages::kMacroFailed);
  }
}

void QK502Generator::insertEmptyVector(std::uint32_t macroCode, std::uint32_t length) {
  ExecutionBlock& block = requireBlock();
  macroUses_.countUse(macroCode);
  const BitVector empty;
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
  try {
    block = std::make_unique<ExecutionBlock>(name);
  } catch (const std::bad_alloc&) {
    throw TapGeneratorException(messages::kBlockAllocationFailed);
  }
  blocks_.push_back(std::move(block));
  currentBlock_ = blocks_.back().get();
}

void QK502Generator::closeExecutionBlock(const std::string& name) {
  if (!currentBlock_) throw TapGeneratorException(messages::kCloseUnopened);
  if (currentBlock_->name() != name) throw TapGeneratorException(messages::kCloseWrong);
  currentBlock_ = nullptr;
}

void QK502Generator::tagExecutionBlockLocation(const std::string& name) {
  if (!requireBlock().appendMarker(name)) throw TapGeneratorException(messages::kTagFailed);
}

void QK502Generator::insertSetupReset() {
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
  if (const auto mode = settingWord(s.tdoSmControlMode, kTdoModeWords)) {
    setup.change(r::kSetupTdoModeBits, *mode << r::kSetupTdoModeShift);
  }
  if (const auto high = settingWord(s.tdoDefaultValue, kTdoDefaultWords)) {
    setup.change(r::kSetupTdoDefaultBit, *high ? r::kSetupTdoDefaultBit : 0);
  }
  if (const auto high = settingWord(s.trstMode, kTrstWords)) {
    setup.force(r::kSetupTrstBit, *high ? r::kSetupTrstBit : 0);
  }
  if (const auto mode = settingWord(s.testLoopbackMode, kLoopbackWords)) {
    setup.change(r::kSetupLoopbackBits, *mode);
  }

  RegisterImage clock{0};
  if (s.clockDivider.ok() &&
      std::find(kClockDividers.begin(), kClockDividers.end(), s.clockDivider.value) != kClockDividers.end()) {
    clock.value = static_cast<std::uint32_t>(s.clockDivider.value);
    clock.mask = r::kClockDividerBits;
  }

  std::uint32_t interrupts = 0;
  const auto enable = [&](const converter::config::Setting<bool>& setting, std::uint32_t bit) {
    if (setting.valueOr(false)) interrupts |= bit;
  };
  enable(s.tdiFullInterruptEnable, r::kIntCtrlTdiFullBit);
  enable(s.tdiHalfFullInterruptEnable, r::kIntCtrlTdiHalfFullBit);
  enable(s.tdoEmptyInterruptEnable, r::kIntCtrlTdoEmptyBit);
  enable(s.tdoHalfEmptyInterruptEnable, r::kIntCtrlTdoHalfEmptyBit);

  appendRegister(QbxRegister::setupReset(), messages::kSetuprFailed);
  appendRegister({r::kClockDivider, clock.mask, clock.value}, messages::kSetuprFailed);
  appendRegister({r::kSetup, setup.mask, setup.value}, messages::kSetuprFailed);
  appendRegister({r::kIntCtrl, r::kIntCtrlInterruptBits, interrupts}, messages::kIntCtrlFailed);
}

// ---- the QBX file ------------------------------------------------------------

void QK502Generator::writeHeader(ByteWriter& out, const Counts& counts) const {
  const std::uint64_t start = out.bytesPut();
  out.putU32(qbx::kMagic);
  out.putU32(qbx::kVersionWord);
  out.putU32(counts.longestVector);
  out.putU32(counts.longestBuffer);
  out.putU32(counts.macros);
  out.putU32(counts.vectors);
  out.putU32(counts.buffers);
  out.putU32(counts.registers);
  out.putU32((converter::tap::headerStateCode(initialState_) << qbx::kHeaderInitialStateShift) |
             (converter::tap::headerStateCode(finalState_) << qbx::kHeaderFinalStateShift));
  out.putZeros((qbx::kHeaderWords - qbx::kHeaderReserved) * qbx::kWordBytes);
  assert(out.bytesPut() - start == qbx::kHeaderBytes);
  (void)start;
}

void QK502Generator::writeRegister(ByteWriter& out, Counts& counts, const QbxRegister& record) const {
  out.putU32(qbx::kRegisterRecord);
  out.putU32(qbx::kRegisterBytes);
  out.putU32(counts.registers);
  out.putU32(record.registerNumber);
  out.putU32(record.mask);
  out.putU32(record.value);
  ++counts.registers;
}

void QK502Generator::writeOutput() {
  if (!output_) throw TapGeneratorException(messages::kWriteHeaderFailed);
  const std::uint32_t cached_slots = maximumVectors_ > 1 ? static_cast<std::uint32_t>(maximumVectors_ - 1) : 0;
  VectorSlotCache cache(cached_slots, static_cast<std::uint32_t>(vectorSlotBitWidth_));
  Counts counts;
  const bool vector_interrupts = settings_.vectorInterruptEnable.valueOr(false);
  macroUses_.assignSlots();
  std::fill(macroSlots_.begin(), macroSlots_.end(), MacroSlot{});

  ByteWriter out(*output_, byteOrder_);
  writeHeader(out, counts);
  // Buffered bytes reach the stream in large chunks, so a write failure may
  // show only after a few more records; it is reported with the record being
  // written then, or at the end with the last one.
  const char* last_write = messages::kWriteHeaderFailed;
  const auto check = [&](const char* failure) {
    last_write = failure;
    if (!out.good()) throw TapGeneratorException(failure);
  };

  QbxBuffer buffer;
  QbxUserExec user_exec;
  QbxRegister reg;
  QbxVector vector;
  std::string marker;
  for (const auto& block : blocks_) {
    for (std::size_t i = 0; i < block->recordCount(); ++i) {
      switch (block->recordTag(i)) {
        case qbx::kBufferTag: {
          if (!block->readBuffer(i, buffer)) throw TapGeneratorException(messages::kReadBufferFailed);
          const std::uint64_t words = qbx::dataWords(buffer.data.length());
          out.putU32(qbx::kBufferRecord);
          out.putU32(static_cast<std::uint32_t>(qbx::kBufferFixedBytes + words * qbx::kWordBytes));
          out.putU32(counts.buffers);
          out.putU32(buffer.kind);
          out.putU32(buffer.data.length());
          out.putBitVector(buffer.data);
          check(messages::kWriteBufferFailed);
          ++counts.buffers;
          counts.longestBuffer = std::max(counts.longestBuffer, buffer.data.length());
          break;
        }
        case qbx::kUserExecTag: {
          if (!block->readUserExec(i, user_exec)) {
            throw TapGeneratorException(messages::kReadUserExecFailed);
          }
          const std::uint64_t padded = qbx::userExecPaddedBytes(user_exec.bytes.size());
          if (qbx::kUserExecFixedBytes + padded > UINT32_MAX) {
            throw TapGeneratorException(messages::kWriteUserExecFailed);
          }
          out.putU32(qbx::kUserExecRecord);
          out.putU32(static_cast<std::uint32_t>(qbx::kUserExecFixedBytes + padded));
          out.putU32(counts.userExecs);
          out.putU32(0);
          out.putBytes(user_exec.bytes.data(), user_exec.bytes.size());
          out.putZeros(static_cast<std::size_t>(padded - user_exec.bytes.size()));
          check(messages::kWriteUserExecFailed);
          ++counts.userExecs;
          break;
        }
        case qbx::kMarkerTag: {
          int ordinal = 0;
          if (!block->readMarker(i, marker, ordinal)) throw TapGeneratorException(messages::kReadMarkerFailed);
          break;
        }
        case qbx::kRegisterTag:
          if (!block->readRegister(i, reg)) throw TapGeneratorException(messages::kReadRegisterFailed);
          writeRegister(out, counts, reg);
          check(messages::kWriteRegisterFailed);
          break;
        case qbx::kVectorTag: {
          if (!block->readVector(i, vector)) throw TapGeneratorException(messages::kReadVectorFailed);
          const std::uint32_t slot = static_cast<std::uint32_t>(macroUses_.slotOf(vector.macroCode)) & 0xFF;
          if (slot >= static_cast<std::uint32_t>(maximumMacros_)) {
            throw TapGeneratorException(messages::kInvalidMacroSlot);
          }
          const std::uint32_t slot_field = (slot + 1) & qbx::kControlSlotMask;
          MacroSlot& loaded = macroSlots_[slot];
          if (!loaded.loaded || loaded.code != vector.macroCode) {
            loaded = {true, vector.macroCode};
            out.putU32(qbx::kMacroRecord);
            out.putU32(qbx::kMacroBytes);
            out.putU32(counts.macros);
            out.putU32(slot_field);
            out.putU32(vector.macroCode);
            check(messages::kWriteMacroFailed);
            ++counts.macros;
          }

          const VectorSlotCache::Placement p =
              cache.place(vector.tdi, vector.tdo, vector.mask, static_cast<std::uint16_t>(slot_field),
                          vector.length, vector.loadOnTheFly);
          if (p.sendTdi || p.sendTdo || p.sendMask || p.sendControl) {
            const std::uint32_t tdi_bits = p.sendTdi ? vector.tdi.length() : 0;
            const std::uint32_t tdo_bits = p.sendTdo ? vector.tdo.length() : 0;
            const std::uint32_t mask_bits = p.sendMask ? vector.mask.length() : 0;
            const std::uint64_t bytes =
                qbx::kVectorFixedBytes +
                qbx::kWordBytes * (qbx::dataWords(tdi_bits) + qbx::dataWords(tdo_bits) + qbx::dataWords(mask_bits));
            // Three vectors of 2^32 - 1 bits still fit the 32-bit length field.
            static_assert(qbx::kVectorFixedBytes + 3 * qbx::kWordBytes * qbx::dataWords(UINT32_MAX) <= UINT32_MAX);
            const std::uint32_t control =
                ((p.slot & qbx::kControlSlotMask) << qbx::kControlVectorSlotShift) |
                (slot_field << qbx::kControlMacroSlotShift) |
                (vector.loadOnTheFly ? qbx::kControlLoadOnTheFly : 0) |
                (vector.expectTdo ? qbx::kControlExpectTdo : 0) |
                (vector.useMask ? qbx::kControlUseMask : 0);
            const std::uint64_t start = out.bytesPut();
            out.putU32(qbx::kVectorRecord);
            out.putU32(static_cast<std::uint32_t>(bytes));
            out.putU32(counts.vectors);
            out.putU32(control);
            out.putU32(vector.length);
            out.putU32(tdi_bits);
            out.putU32(tdo_bits);
            out.putU32(mask_bits);
            if (p.sendTdi) out.putBitVector(vector.tdi);
            if (p.sendTdo) out.putBitVector(vector.tdo);
            if (p.sendMask) out.putBitVector(vector.mask);
            assert(out.bytesPut() - start == bytes);
            (void)start;
            check(messages::kWriteVectorFailed);
            ++counts.vectors;
          }

          // Vectors sent on the fly point the interrupt logic at their slot.
          if (vector_interrupts && vector.loadOnTheFly) {
            writeRegister(out, counts, {registers::kIntCtrl, registers::kIntCtrlSlotBits,
                                        p.slot & registers::kIntCtrlSlotBits});
          }
          writeRegister(out, counts, {registers::kStart, registers::kStartSlotBits,
                                      (p.slot + 1) & registers::kStartSlotBits});
          check(messages::kWriteStartFailed);
          break;
        }
        default:
          break;
      }
    }
  }
  counts.longestVector = std::max(counts.longestVector, cache.longest());
  // Every record must have reached the stream before success is reported.
  if (!out.flush()) throw TapGeneratorException(last_write);

  console_.statistics({counts.longestVector, counts.longestBuffer});

  output_->flush();
  output_->seekp(0);
  output_->flush();
  if (output_->fail()) throw TapGeneratorException(messages::kRewindFailed);

  writeHeader(out, counts);
  // A header that did not reach the file leaves the zero counts of the first
  // one: that is a broken file, not a success.
  if (!out.flush() || !output_->flush()) throw TapGeneratorException(messages::kWriteHeaderFailed);
}

}  // namespace converter::generator
