/*
 * Defines TapGenerator's constructor, which only stores its three arguments, and its defaulted
 * virtual destructor.
 */
#include "converter/generator/tap_generator.h"

namespace converter::generator {

TapGenerator::TapGenerator(ByteOrder byteOrder, const converter::config::TapConfiguration* configuration,
                           std::ostream* output)
    : byteOrder_(byteOrder), configuration_(configuration), output_(output) {}

TapGenerator::~TapGenerator() = default;

}  // namespace converter::generator
