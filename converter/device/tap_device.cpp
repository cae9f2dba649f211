/*
 * Maps the device enumerations to display names through bounds-checked tables. It also implements
 * the TapDevice parts shared by every device: the constructor that hands the initial and final
 * states to the generator, userExec forwarding, and the begin/finish bracket around the main
 * execution block.
 */
#include "converter/device/tap_device.h"

#include <array>

#include "converter/generator/tap_generator.h"

namespace converter::device {

namespace {

// The one execution block the converter fills: the whole program.
constexpr const char* kMainBlock = "MAIN";

template <std::size_t N>
const char* nameAt(const std::array<const char*, N>& names, int code) {
  // A negative code or one past the table, such as 7 for the 7-entry signal table, gives ""
  // instead of reading out of bounds.
  return code >= 0 && static_cast<std::size_t>(code) < N ? names[code] : "";
}

}  // namespace

const char* displayName(TapRegister value) {
  static constexpr std::array<const char*, 3> names = {"Undefined", "IR", "DR"};
  return nameAt(names, static_cast<int>(value));
}

const char* displayName(HeaderTrailerKind value) {
  static constexpr std::array<const char*, 5> names = {"Undefined", "IR Header", "IR Trailer",
                                                       "DR Header", "DR Trailer"};
  return nameAt(names, static_cast<int>(value));
}

const char* displayName(StateTiming value) {
  static constexpr std::array<const char*, 5> names = {"Immediate", "Pre-DRShift", "Post-DRShift",
                                                       "Pre-IRShift", "Post-IRShift"};
  return nameAt(names, static_cast<int>(value));
}

const char* displayName(TapSignal value) {
  static constexpr std::array<const char*, 7> names = {"???", "TRST", "TDI", "TDO",
                                                       "TMS", "TCK",  "SCK"};
  return nameAt(names, static_cast<int>(value));
}

const char* displayName(SignalMode value) {
  static constexpr std::array<const char*, 5> names = {"Undefined", "ON", "OFF", "TRISTATE",
                                                       "ABSENT"};
  return nameAt(names, static_cast<int>(value));
}

TapDevice::TapDevice(converter::generator::TapGenerator* generator,
                     const converter::config::TapConfiguration* configuration,
                     TapState initialState, TapState finalState)
    : initialState_(initialState),
      finalState_(finalState),
      generator_(generator),
      configuration_(configuration) {
  // The generator is dereferenced here, so a device needs a non-null generator from construction
  // on.
  generator_->setInitialState(initialState);
  generator_->setFinalState(finalState);
}

TapDevice::~TapDevice() = default;

void TapDevice::userExec(const std::string& name, const std::vector<std::string>& args) {
  generator_->insertUserExec(name, args);
}

void TapDevice::begin() {
  // The block opens before onBegin, so anything the device emits while setting up lands inside
  // MAIN.
  generator_->openExecutionBlock(kMainBlock);
  onBegin();
}

void TapDevice::finish() {
  // onFinish runs first so that its output goes inside the block; if it throws, the block is not
  // closed.
  onFinish();
  generator_->closeExecutionBlock(kMainBlock);
}

}  // namespace converter::device
