#pragma once

// The usage text exactly as qbxconv prints it, written out once for the
// tests that check it (the scan's own printer and the program end to end).

#include <string>

namespace converter::driver::testing_texts {

inline const std::string kUsage =
    "\n"
    "==========================================================================\n"
    "\n"
    "Qbxconv   \tversion 2.100\n"
    "\n"
    "\n"
    "USAGE: Qbxconv <config file> <input file> <output file> [options]\n"
    "\n"
    "OPTIONS:\n"
    "\t-QW         \tSupress warning messages (error messages not affected)\n"
    "\t-QE         \tSupress error messages (warning messages not affected)\n"
    "\t-E<order>   \tSet output file endian (default: platform native)\n"
    "\t-L          \tForce all vectors to be \"load on the fly\"\n"
    "\t-I<state>   \tSet assumed initial tap state (default: UNK)\n"
    "\t-F<state>   \tSet desired final tap state (default: TLR)\n"
    "\n"
    "NOTE:\n"
    "\t<order> may be one of the following:\n"
    "\t    L = Little endian\n"
    "\t    B = Big endian\n"
    "\t<state> may be one of the following:\n"
    "\t    UNK = Unknown or undefined\n"
    "\t    TLR = Test Logic Reset\n"
    "\t    RTI = Run Test Idle\n"
    "\t    PIR = Pause IR\n"
    "\t    PDR = Pause DR\n"
    "\t    SIR = Shift IR\n"
    "\t    SDR = Shift DR\n"
    "\n"
    "==========================================================================\n"
    "\n";

}  // namespace converter::driver::testing_texts
