// qbxdump: inspects, validates and replays QBX programs for the QK502.

#include <iostream>
#include <string>
#include <vector>

#include "qbxdump/qbx_dump.h"

int main(int argc, char** argv) {
  // A trace of a large program is mostly hex digits; let the stream buffer them.
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return qbxdump::QbxDump::main(args, std::cout, std::cerr);
}
