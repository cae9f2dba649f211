#pragma once

// The first word of every QBX program, the one part of the file's layout that
// others may know: the driver looks for it before it replaces an existing
// output, so that only an earlier program is ever overwritten.

#include <cstdint>

namespace converter::generator::qbx {

/// "QBX2" when the word is stored most significant byte first, "2XBQ" when
/// least significant byte first.
inline constexpr std::uint32_t kMagic = 0x51425832;

}  // namespace converter::generator::qbx
