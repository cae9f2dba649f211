#pragma once

// The QBX file layout as the inspector reads it. The reader keeps its own copy
// of these numbers on purpose: an inspector that shared the writer's constants
// would agree with the writer even where both are wrong.
//
// A file is a 96-byte header of 24 words followed by records; every record
// starts with its type word, its total length in bytes and its per-type index.
// All words are 32 bits in the file's byte order, which the magic reveals.

#include <cstdint>

namespace qbx {

/// The magic word: "QBX2" when the file is big-endian, "2XBQ" when little-endian.
inline constexpr std::uint32_t kMagic = 0x51425832;
/// Word 1: format 2 in bits 0-7, revision 1 in bits 8-15; other values are rejected.
inline constexpr std::uint32_t kVersionWord = 0x00000102;

inline constexpr std::uint32_t kHeaderWords = 24;
inline constexpr std::uint32_t kHeaderBytes = kHeaderWords * 4;
static_assert(kHeaderBytes == 96, "header layout changed");

/// Header words, by index.
inline constexpr int kHeaderLongestVector = 2;
inline constexpr int kHeaderLongestBuffer = 3;
inline constexpr int kHeaderMacroCount = 4;
inline constexpr int kHeaderVectorCount = 5;
inline constexpr int kHeaderBufferCount = 6;
inline constexpr int kHeaderRegisterCount = 7;
inline constexpr int kHeaderStates = 8;
/// Words 9 to 23 are reserved and must be 0.
inline constexpr int kHeaderFirstReserved = 9;

/// Record type words.
inline constexpr std::uint32_t kBufferRecord = 0xFFFF0001;
inline constexpr std::uint32_t kMacroRecord = 0xFFFF0002;
inline constexpr std::uint32_t kVectorRecord = 0xFFFF0003;
inline constexpr std::uint32_t kRegisterRecord = 0xFFFF0004;
inline constexpr std::uint32_t kUserExecRecord = 0xFFFF0005;

/// Every record begins with type, length and index.
inline constexpr std::uint32_t kRecordPrefixBytes = 12;
/// Fixed parts; buffer and vector records add data words, user-exec records bytes.
inline constexpr std::uint32_t kBufferFixedBytes = 20;
inline constexpr std::uint32_t kMacroRecordBytes = 20;
inline constexpr std::uint32_t kVectorFixedBytes = 32;
inline constexpr std::uint32_t kRegisterRecordBytes = 24;
inline constexpr std::uint32_t kUserExecFixedBytes = 16;
static_assert(kBufferFixedBytes == kRecordPrefixBytes + 2 * 4, "buffer: kind, bits");
static_assert(kMacroRecordBytes == kRecordPrefixBytes + 2 * 4, "macro: slot, code");
static_assert(kVectorFixedBytes == kRecordPrefixBytes + 5 * 4,
              "vector: control, length, three data lengths");
static_assert(kRegisterRecordBytes == kRecordPrefixBytes + 3 * 4, "register: number, mask, value");
static_assert(kUserExecFixedBytes == kRecordPrefixBytes + 4, "user exec: one reserved word");

/// Vector control word: slot in bits 0-7, macro slot + 1 in bits 8-15, flags above.
inline constexpr std::uint32_t kControlVectorSlotMask = 0xFF;
inline constexpr int kControlMacroSlotShift = 8;
inline constexpr std::uint32_t kControlLoadOnTheFly = 1u << 17;
inline constexpr std::uint32_t kControlExpectTdo = 1u << 18;
inline constexpr std::uint32_t kControlUseMask = 1u << 19;
/// Bit 16 and bits 20-31 are never set.
inline constexpr std::uint32_t kControlReserved = 0xFFF10000;

/// Controller registers a register record may address.
inline constexpr std::uint32_t kStartRegister = 0;
inline constexpr std::uint32_t kIntCtrlRegister = 2;
inline constexpr std::uint32_t kSetupRegister = 4;
inline constexpr std::uint32_t kClockDividerRegister = 5;
/// The start register holds three bits: the vector slot to run, plus one, modulo 8.
inline constexpr std::uint32_t kStartValueMask = 0x7;
/// So only slots 0 to 7 can ever be started.
inline constexpr std::uint32_t kStartableSlots = 8;

/// SETUPR bit 3 drives TRST; setting it holds the TAP in Test-Logic-Reset.
inline constexpr std::uint32_t kSetupTrstBit = 1u << 3;

}  // namespace qbx
