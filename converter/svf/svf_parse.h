#pragma once

// The entry point of the generated scanner and parser: reads one SVF stream to
// its end and applies each command through SvfActions.

#include <cstdio>

namespace converter::bitvector {
class HexDigitBuffer;
}

namespace converter::svf {

class SvfActions;

/// Parses all of `input`; true when it holds a complete, valid command list.
/// Errors are reported through the actions' reader as they are met. Exceptions
/// from the device, from storage and SvfInputError pass through.
bool parseSvf(std::FILE* input, SvfActions& actions, converter::bitvector::HexDigitBuffer& digits);

}  // namespace converter::svf
