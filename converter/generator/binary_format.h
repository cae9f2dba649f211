#pragma once

// The byte layouts this module writes: the QBX output file (header and five
// record types) and the execution-block temporary file (two-character record
// tags and the "STIB" form of a bit vector). Every magic number, code, field
// position and size lives here, so that everything that writes or reads these
// layouts agrees on one statement of them.
//
// Output values are 32-bit words in the file's byte order (ByteWriter); the
// temporary file uses the machine's order because only this process reads it.

#include <cstddef>
#include <cstdint>

#include "converter/generator/qbx_magic.h"

namespace converter::generator::qbx {

// ---- QBX file ---------------------------------------------------------------

/// Header word 1: format 2 in bits 0-7, revision 1 in bits 8-15.
inline constexpr std::uint32_t kVersionWord = 0x00000102;

inline constexpr std::size_t kWordBytes = 4;
/// The header is 24 words; words 9 to 23 are reserved and written as 0.
inline constexpr std::size_t kHeaderWords = 24;
inline constexpr std::size_t kHeaderBytes = kHeaderWords * kWordBytes;
static_assert(kHeaderBytes == 96, "header layout changed");

/// Header word indices.
inline constexpr std::size_t kHeaderMagic = 0;
inline constexpr std::size_t kHeaderVersion = 1;
inline constexpr std::size_t kHeaderLongestVector = 2;
inline constexpr std::size_t kHeaderLongestBuffer = 3;
inline constexpr std::size_t kHeaderMacroCount = 4;
inline constexpr std::size_t kHeaderVectorCount = 5;
inline constexpr std::size_t kHeaderBufferCount = 6;
inline constexpr std::size_t kHeaderRegisterCount = 7;
inline constexpr std::size_t kHeaderStates = 8;
inline constexpr std::size_t kHeaderReserved = 9;  // first reserved word
static_assert(kHeaderReserved + 15 == kHeaderWords, "header layout changed");

/// Header word 8: initial state code in bits 0-7, final in bits 8-15. A state
/// code is the TAP state + 1, and 0 for an unknown state.
inline constexpr unsigned kHeaderInitialStateShift = 0;
inline constexpr unsigned kHeaderFinalStateShift = 8;

/// Record type words (word 0 of every record).
inline constexpr std::uint32_t kBufferRecord = 0xFFFF0001;
inline constexpr std::uint32_t kMacroRecord = 0xFFFF0002;
inline constexpr std::uint32_t kVectorRecord = 0xFFFF0003;
inline constexpr std::uint32_t kRegisterRecord = 0xFFFF0004;
inline constexpr std::uint32_t kUserExecRecord = 0xFFFF0005;

// Every record starts with: type, length in bytes (the whole record), index
// (records of the same type written before it).
inline constexpr std::size_t kRecordType = 0;
inline constexpr std::size_t kRecordLength = 1;
inline constexpr std::size_t kRecordIndex = 2;
inline constexpr std::size_t kRecordCommonWords = 3;

/// Buffer record: kind, data length in bits, then the data words.
inline constexpr std::size_t kBufferKind = 3;
inline constexpr std::size_t kBufferBitLength = 4;
inline constexpr std::size_t kBufferFixedWords = 5;
inline constexpr std::size_t kBufferFixedBytes = kBufferFixedWords * kWordBytes;
static_assert(kBufferFixedBytes == 20, "buffer record layout changed");

/// Macro record: macro slot + 1 (mod 256), macro code.
inline constexpr std::size_t kMacroSlot = 3;
inline constexpr std::size_t kMacroCode = 4;
inline constexpr std::size_t kMacroFixedWords = 5;
inline constexpr std::size_t kMacroBytes = kMacroFixedWords * kWordBytes;
static_assert(kMacroBytes == 20, "macro record layout changed");

/// Vector record: control word, length field, the three sent bit lengths,
/// then the TDI, TDO and MASK words that are sent.
inline constexpr std::size_t kVectorControl = 3;
inline constexpr std::size_t kVectorLengthField = 4;
inline constexpr std::size_t kVectorTdiBits = 5;
inline constexpr std::size_t kVectorTdoBits = 6;
inline constexpr std::size_t kVectorMaskBits = 7;
inline constexpr std::size_t kVectorFixedWords = 8;
inline constexpr std::size_t kVectorFixedBytes = kVectorFixedWords * kWordBytes;
static_assert(kVectorFixedBytes == 32, "vector record layout changed");

/// Vector control word fields.
inline constexpr unsigned kControlVectorSlotShift = 0;   // bits 0-7
inline constexpr unsigned kControlMacroSlotShift = 8;    // bits 8-15, slot + 1
inline constexpr std::uint32_t kControlSlotMask = 0xFF;
inline constexpr std::uint32_t kControlLoadOnTheFly = 1u << 17;
inline constexpr std::uint32_t kControlExpectTdo = 1u << 18;
inline constexpr std::uint32_t kControlUseMask = 1u << 19;

/// Register record: register number, mask, value.
inline constexpr std::size_t kRegisterNumber = 3;
inline constexpr std::size_t kRegisterMask = 4;
inline constexpr std::size_t kRegisterValue = 5;
inline constexpr std::size_t kRegisterFixedWords = 6;
inline constexpr std::size_t kRegisterBytes = kRegisterFixedWords * kWordBytes;
static_assert(kRegisterBytes == 24, "register record layout changed");

/// User-exec record: one reserved word, then the strings padded with 1 to 4
/// NUL bytes to a multiple of four.
inline constexpr std::size_t kUserExecReserved = 3;
inline constexpr std::size_t kUserExecFixedWords = 4;
inline constexpr std::size_t kUserExecFixedBytes = kUserExecFixedWords * kWordBytes;
static_assert(kUserExecFixedBytes == 16, "user-exec record layout changed");

/// Padded size of n user-exec bytes: always at least one NUL follows them.
constexpr std::uint64_t userExecPaddedBytes(std::uint64_t n) { return n - n % 4 + 4; }
static_assert(userExecPaddedBytes(8) == 12 && userExecPaddedBytes(9) == 12 &&
              userExecPaddedBytes(11) == 12 && userExecPaddedBytes(0) == 4);

/// Data words of a vector of `bits` bits.
constexpr std::uint64_t dataWords(std::uint64_t bits) { return (bits + 31) / 32; }

// ---- Execution-block temporary file ----------------------------------------

/// Record tags: two characters, the first in bits 8-15. The file stores the
/// low 16 bits in front of every record body.
constexpr std::uint32_t recordTag(char first, char second) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(first)) << 8) |
         static_cast<unsigned char>(second);
}
inline constexpr std::uint32_t kRegisterTag = recordTag('R', 'E');
inline constexpr std::uint32_t kBufferTag = recordTag('B', 'U');
inline constexpr std::uint32_t kVectorTag = recordTag('V', 'E');
inline constexpr std::uint32_t kMarkerTag = recordTag('M', 'K');
inline constexpr std::uint32_t kUserExecTag = recordTag('E', 'X');
static_assert(kRegisterTag == 0x5245 && kBufferTag == 0x4255 && kVectorTag == 0x5645 &&
              kMarkerTag == 0x4D4B && kUserExecTag == 0x4558);
inline constexpr std::size_t kTagBytes = 2;

/// Register body: uint16 register number, uint32 mask, uint32 value.
inline constexpr std::size_t kStoredRegisterBytes = 2 + 4 + 4;
/// Buffer body: uint16 kind, then a serialised bit vector.
inline constexpr std::size_t kStoredBufferKindBytes = 2;
/// Vector body: uint32 macro code, uint32 length, uint32 flags, then three
/// serialised bit vectors (TDI, TDO, MASK).
inline constexpr std::size_t kStoredVectorFixedBytes = 4 + 4 + 4;

/// Vector flags in the temporary file.
inline constexpr std::uint32_t kStoredExpectTdo = 1u << 0;
inline constexpr std::uint32_t kStoredUseMask = 1u << 1;
inline constexpr std::uint32_t kStoredLoadOnTheFly = 1u << 2;

/// Serialised bit vector: "STIB", uint32 length, uint32 fill (all ones when
/// the fill bit is 1), uint32 word count, then the stored words.
inline constexpr char kBitVectorTag[4] = {'S', 'T', 'I', 'B'};
inline constexpr std::size_t kStoredBitVectorHeaderBytes = 4 + 4 + 4 + 4;
inline constexpr std::uint32_t kStoredFillOnes = 0xFFFFFFFF;

/// Compact vector record, for a vector record whose three vectors each have
/// at most kShortVectorWords stored words (so at most 128 bits): tag "VS",
/// uint16 shape, three uint8 lengths (TDI, TDO, MASK) and one zero byte,
/// uint32 macro code, uint32 length, then the stored words of TDI, TDO and
/// MASK in this order. Shape bits 0-2 hold the flags as above, bits 3-5 the
/// fill bits of TDI, TDO and MASK, and bits 6-8, 9-11 and 12-14 their word
/// counts. Read back, it gives the vectors the long form would.
inline constexpr std::uint32_t kShortVectorTag = recordTag('V', 'S');
inline constexpr std::uint32_t kShortVectorWords = 4;
inline constexpr unsigned kShortFillShift = 3;
inline constexpr unsigned kShortWordsShift = 6;
inline constexpr unsigned kShortWordsBits = 3;
inline constexpr std::size_t kShortVectorFixedBytes = 2 + 2 + 4 + 4 + 4;

// A vector record holding three empty vectors takes 62 bytes in the long form.
static_assert(kTagBytes + kStoredVectorFixedBytes + 3 * kStoredBitVectorHeaderBytes == 62,
              "execution-block vector layout changed");

}  // namespace converter::generator::qbx
