/*
 * Builds two fixed SETUPR register writes from the register's reset image, and packs a command and
 * its arguments into one byte string, each ended by NUL, with one more NUL closing the list.
 */
#include "converter/generator/qbx_records.h"

namespace converter::generator {

QbxRegister QbxRegister::trstSetting(bool on) {
  // Only bit 3 is masked; the off value is 0x43, the reset value itself.
  const std::uint32_t value = on ? (registers::kSetupResetValue | registers::kSetupTrstBit)
                                 : (registers::kSetupResetValue & ~registers::kSetupTrstBit);
  return {registers::kSetup, registers::kSetupTrstBit, value};
}

QbxRegister QbxRegister::setupReset() {
  return {registers::kSetup, registers::kSetupResetBit, registers::kSetupResetBit};
}

QbxUserExec QbxUserExec::build(const std::string& command, const std::vector<std::string>& arguments) {
  QbxUserExec exec;
  exec.stringCount = static_cast<std::uint32_t>(arguments.size());
  exec.bytes = command;
  exec.bytes.push_back('\0');
  for (const std::string& argument : arguments) {
    exec.bytes += argument;
    exec.bytes.push_back('\0');
  }
  exec.bytes.push_back('\0');
  return exec;
}

}  // namespace converter::generator
