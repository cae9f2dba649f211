#pragma once

// validateProgram: the whole check of a QBX program, every record on its own
// (QbxReader) and how they fit together (ControllerModel), in one streaming
// pass, so that a file of any size takes the same memory.
//
// Example:
//   FileByteSource file("prog.qbx");
//   validateProgram(file);   // throws QbxFormatError for a malformed program

#include <cstdint>

#include "qbx/byte_source.h"

namespace qbx {

/// Checks every record and how they fit together; throws QbxFormatError at
/// the first fault, and std::runtime_error when the bytes cannot be read.
/// Returns the TCK clocks the program gives.
std::uint64_t validateProgram(const ByteSource& source);

}  // namespace qbx
