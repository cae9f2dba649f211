// qbxconv: converts an SVF test program into a QBX program for the QK502.
//
//   qbxconv <config file> <input file> <output file> [options]

#include <iostream>
#include <string>
#include <vector>

#include "converter/driver/conversion_driver.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return converter::driver::ConversionDriver::main(arguments, std::cout, std::cerr);
}
