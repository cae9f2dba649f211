#include "converter/driver/conversion_driver.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <ios>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "converter/config/qk502_settings.h"
#include "converter/config/qk502_warnings.h"
#include "converter/config/tap_configuration.h"
#include "converter/console/input_read_error.h"
#include "converter/console/report_texts.h"
#include "converter/device/qk502_device.h"
#include "converter/device/tap_device.h"
#include "converter/driver/driver_messages.h"
#include "converter/driver/exception_report.h"
#include "converter/driver/output_target.h"
#include "converter/generator/qk502_generator.h"
#include "converter/generator/tap_generator.h"
#include "converter/svf/svf_reader.h"
#include "converter/verify/program_check.h"
#include "converter/verify/recording_device.h"
#include "converter/xsvf/xsvf_detect.h"
#include "converter/xsvf/xsvf_reader.h"
#include "qbx/file_byte_source.h"
#include "qbx/qbx_format_error.h"

namespace converter::driver {

namespace {

namespace report_texts = converter::console::report_texts;
using converter::config::ConfigurationWarning;
using converter::config::qk502Warnings;
using converter::config::QK502Configuration;
using converter::config::QK502Settings;
using converter::config::SettingOwner;
using converter::config::SettingProblem;
using converter::config::TapConfiguration;
using converter::device::QK502Device;
using converter::device::TapDeviceException;
using converter::device::TapStubDevice;
using converter::generator::ByteOrder;
using converter::generator::QK502Generator;
using converter::generator::TapGeneratorException;
using converter::generator::TapStubGenerator;

// A write beyond the file size limit (ulimit -f) raises SIGXFSZ, whose
// default ends the process without a word. Noted instead, the write fails
// with EFBIG like one on a full disk, the run reports the failure, and the
// report names the cause.
volatile std::sig_atomic_t gFileSizeLimitReached = 0;

extern "C" void noteFileSizeLimit(int) { gFileSizeLimitReached = 1; }

void watchFileSizeLimit() {
  struct sigaction action {};
  action.sa_handler = noteFileSizeLimit;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGXFSZ, &action, nullptr);
}

// A setting that stops the run is reported as a failure of the part of the
// converter it belongs to.
[[noreturn]] void throwSettingProblem(const SettingProblem& problem) {
  if (problem.owner == SettingOwner::kGenerator) throw TapGeneratorException(std::string(problem.message));
  throw TapDeviceException(std::string(problem.message));
}

void printRefusal(const CommandLine& line, std::ostream& err) {
  err << line.error() << std::endl;
  if (!line.hint().empty()) err << line.hint() << std::endl;
}

}  // namespace

int ConversionDriver::main(const std::vector<std::string>& arguments, std::ostream& out,
                        std::ostream& err) {
  watchFileSizeLimit();
  const CommandLine line = CommandLine::scan(arguments);
  switch (line.outcome()) {
    case CommandLine::Outcome::kUsage:
      CommandLine::printUsage(out);
      return kSuccess;
    case CommandLine::Outcome::kInvalidState:
      printRefusal(line, err);
      return kInvalidStateOption;
    case CommandLine::Outcome::kRefused:
      printRefusal(line, err);
      out << report_texts::kProcessingFailed << std::endl;
      return kFailure;
    case CommandLine::Outcome::kRun:
      break;
  }

  bool success = false;
  const std::vector<std::string> missing = line.missingFiles();
  if (!missing.empty()) {
    CommandLine::printUsage(out);
    for (const std::string& message : missing) {
      err << message << std::endl;
    }
  } else if (const std::string_view alias = outputAliasMessage(line.options()); !alias.empty()) {
    err << alias << std::endl;
  } else if (const std::string& output = *line.options().outputFile;
             !descriptorOfName(output) && holdsOtherData(output)) {
    // Notes, an SVF file or anything else the name holds by mistake.
    err << kNotAProgram << output << kNotAProgramEnd << std::endl;
  } else {
    ConversionDriver driver(line.options(), out, err);
    success = driver.execute();
    if (driver.inputReadFailed()) {
      return kInputReadFailed;
    }
  }
  if (!success) {
    out << report_texts::kProcessingFailed << std::endl;
    return kFailure;
  }
  return kSuccess;
}

ConversionDriver::ConversionDriver(const ConverterOptions& options, std::ostream& out, std::ostream& err)
    : options_(options),
      configFile_(options.configFile.value_or("")),
      inputFile_(options.inputFile.value_or("")),
      outputFile_(options.outputFile.value_or("")),
      out_(out),
      err_(err),
      console_(out, err) {}

ConversionDriver::~ConversionDriver() { releaseAll(); }

std::string_view ConversionDriver::outputAliasMessage(const ConverterOptions& options) {
  struct stat output {};
  if (!options.outputFile || ::stat(options.outputFile->c_str(), &output) != 0) return {};
  const auto same = [&output](const std::optional<std::string>& name) {
    struct stat other {};
    return name && ::stat(name->c_str(), &other) == 0 && other.st_dev == output.st_dev &&
           other.st_ino == output.st_ino;
  };
  if (same(options.configFile)) return kOutputIsConfig;
  if (same(options.inputFile)) return kOutputIsInput;
  return {};
}

bool ConversionDriver::execute() {
  // Nothing is read before it is clear that the program can be written: a
  // long conversion must not end in "cannot create".
  output_ = std::make_unique<OutputFile>();
  if (const int error = output_->open(outputFile_); error != 0) {
    output_.reset();
    err_ << kUnableToCreateOutput << outputFile_ << "': " << std::strerror(error) << std::endl;
    return false;
  }
  return convertAndRelease();
}

bool ConversionDriver::convertAndRelease() {
  bool success = false;
  try {
    configuration_ = std::make_unique<TapConfiguration>(configFile_);
    out_ << kVersionNote << kVersion << std::endl;
    success = selectAndConvert();
    releaseDeviceObjects();
    if (success && verifySettings_) success = verifyProgram();
    // Only a converted (and, with -V, verified) program takes the output
    // name; on every other way out the output is discarded and the name
    // keeps what it had.
    if (success) output_->commit();
  } catch (const converter::console::InputReadError& e) {
    // The input cannot be read at the system level: the program ends at
    // once with the reader's message and its own status, not with a report
    // of the guard. The objects still go first, which removes their
    // temporary files.
    releaseAll();
    err_ << e.what() << std::endl;
    inputReadFailed_ = true;
    return false;
  } catch (...) {
    const ExceptionReport report = ExceptionReport::describeCurrent(inputPosition_, inputFile_);
    if (!options_.quietErrors) {
      report.print(err_);
      if (gFileSizeLimitReached) err_ << '\t' << std::strerror(EFBIG) << std::endl;
    }
    success = false;
  }
  releaseAll();
  return success;
}

bool ConversionDriver::selectAndConvert() {
  const std::string& deviceType = configuration_->value("DeviceType");
  if (deviceType == kQK502DeviceType) {
    return convertForQK502();
  }
  if (deviceType.empty()) {
    out_ << kDeviceTypeNotSpecified << configFile_ << kDeviceTypeNotSpecifiedEnd << std::endl;
    out_ << kDefaultingToGeneric << std::endl;
    configuration_->dump(out_);
    buildGenericPair();
    // The generic pair can only accept and drop commands, so the input is not
    // read and the run is not counted as a conversion.
    return false;
  }
  out_ << report_texts::kUnsupportedDeviceType.words << deviceType << std::endl;
  out_ << kSupportedDeviceTypes << std::endl;
  return false;
}

bool ConversionDriver::convertForQK502() {
  out_ << kGeneratingQK502 << std::endl;
  qk502Configuration_ = std::make_unique<QK502Configuration>(*configuration_);
  qk502Configuration_->dump(out_);
  if (!options_.quietWarnings) {
    for (const ConfigurationWarning& warning : qk502Warnings(*qk502Configuration_)) {
      err_ << report_texts::kConfigurationWarning.words << std::endl
           << report_texts::kDetailIndent << warning.message << report_texts::kAt
           << converter::console::InputPosition::atLine(static_cast<std::uint64_t>(warning.line)) << std::endl;
    }
  }

  // Echo the capacities; a value that is not a number is reported below.
  const std::pair<const char*, std::string_view> capacities[] = {
      {"MaximumMacros", kConfiguredMacros},
      {"MaximumVectors", kConfiguredVectors},
      {"VectorSlotBitWidth", kConfiguredBits},
  };
  for (const auto& [key, label] : capacities) {
    std::uint32_t count = 0;
    if (qk502Configuration_->getUnsigned(key, count, 10) == TapConfiguration::kOk) {
      out_ << label << count << std::endl;
    }
  }

  // Read and checked once, before the generator and the device are built on
  // the settings.
  const QK502Settings settings = QK502Settings::read(*qk502Configuration_);
  if (const std::optional<SettingProblem> problem = settings.firstProblem()) throwSettingProblem(*problem);
  generator_ = std::make_unique<QK502Generator>(settings, &output_->stream(), options_.byteOrder, console_);
  QK502Device::Flags flags;
  flags.loadOnTheFly = options_.loadOnTheFly;
  auto device = std::make_unique<QK502Device>(generator_.get(), settings, options_.initialState,
                                              options_.finalState, flags);
  // The device has checked the clock: a FREQUENCY below its TCK is named.
  const converter::svf::TestClock clock{settings.clockFrequency.value, device->tckFrequency()};
  device_ = std::move(device);

  if (options_.verify) {
    verifySettings_ = converter::verify::clockSettings(settings, options_.initialState, options_.finalState);
  }

  return readInput(clock);
}

// Both readers drive the device alike; the file decides which one reads it.
bool ConversionDriver::readInput(const converter::svf::TestClock& clock) {
  if (converter::xsvf::isXsvfInput(inputFile_)) {
    converter::xsvf::XsvfReader reader(*device_, console_, options_.quietWarnings, options_.quietErrors,
                                       &inputPosition_);
    reader.open(inputFile_);
    return reader.result();
  }
  // With -V the one parse also records the clocks the SVF asks for, so that
  // the check need not read the SVF a second time.
  std::optional<converter::verify::RecordingDevice> recording;
  if (verifySettings_) {
    tape_ = std::make_unique<converter::verify::ClockTape>();
    recording.emplace(*device_, *tape_, *verifySettings_);
  }
  converter::device::TapDevice& device = recording ? *recording : *device_;
  converter::svf::SvfReader reader(device, console_, options_.quietWarnings, options_.quietErrors,
                                   &inputPosition_);
  if (recording) recording->setLineSource(reader);
  reader.setTestClock(clock);
  reader.open(inputFile_);
  return reader.result();
}

bool ConversionDriver::verifyProgram() {
  const std::unique_ptr<qbx::FileByteSource> program =
      qbx::FileByteSource::fromDescriptor(output_->readBack());
  converter::verify::ProgramCheck check;
  try {
    // A tape that could not record the whole stream leaves the check to the SVF.
    check = tape_ && tape_->complete()
                ? converter::verify::checkProgramTape(*tape_, *program)
                : converter::verify::checkProgram(inputFile_, *program, *verifySettings_, console_,
                                                  options_.quietErrors);
  } catch (const qbx::QbxFormatError& error) {
    if (!options_.quietErrors) err_ << kVerificationFailed << error.what() << std::endl;
    return false;
  }
  using Outcome = converter::verify::ProgramCheck::Outcome;
  if (check.outcome == Outcome::kDifferent && !options_.quietErrors) {
    err_ << converter::verify::mismatchText(check) << std::endl;
  }
  if (check.outcome != Outcome::kSame) return false;
  out_ << converter::verify::verifiedText(check) << std::endl;
  if (check.uncomparedScans > 0) out_ << converter::verify::uncomparedText(check.uncomparedScans) << std::endl;
  return true;
}

void ConversionDriver::buildGenericPair() {
  // The generic generator always writes little-endian, whatever -E says.
  generator_ = std::make_unique<TapStubGenerator>(ByteOrder::LittleEndian, configuration_.get(),
                                                &output_->stream());
  device_ = std::make_unique<TapStubDevice>(generator_.get(), configuration_.get(),
                                            options_.initialState, options_.finalState);
}

void ConversionDriver::releaseDeviceObjects() {
  device_.reset();
  generator_.reset();
  qk502Configuration_.reset();
}

void ConversionDriver::releaseAll() {
  tape_.reset();
  releaseDeviceObjects();
  configuration_.reset();
  output_.reset();
}

}  // namespace converter::driver
