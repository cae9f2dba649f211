#pragma once

// The kinds of fixed pattern the TAP can wrap around a scan (SVF's HIR, TIR,
// HDR and TDR) and the settings of the TRST line, as the device hands them to
// the generator.

namespace converter::tap {

/// Which fixed pattern: the codes are also the buffer numbers of the QBX file.
enum class HeaderTrailerKind : int { Undefined = 0, IRHeader = 1, IRTrailer = 2, DRHeader = 3, DRTrailer = 4 };

/// What the controller does with its TRST line.
enum class TrstSetting : int { Assert = 1, Release = 2 };

}  // namespace converter::tap
