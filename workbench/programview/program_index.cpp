#include "workbench/programview/program_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "qbx/qbx_layout.h"

namespace workbench::programview {
namespace {

// Steps between two looks at the clock, and between two reports to the
// other threads (at a checkpoint at the latest).
constexpr std::uint64_t kStepsPerLook = 1024;

}  // namespace

bool trstAfter(const qbx::TraceEvent& event, bool before) {
  if (event.kind != qbx::TraceEvent::Kind::Register || event.registerNumber != qbx::kSetupRegister ||
      (event.registerMask & qbx::kSetupTrstBit) == 0) {
    return before;
  }
  return (event.registerValue & qbx::kSetupTrstBit) != 0;
}

// Without waiting: a FIFO given as a program must not hold the window, and
// the byte source refuses anything but a regular file.
ProgramIndex::Descriptor::Descriptor(const std::string& path)
    : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
  if (fd < 0) throw std::runtime_error("cannot open '" + path + "': " + std::strerror(errno));
}

ProgramIndex::Descriptor::~Descriptor() { ::close(fd); }

ProgramIndex::ProgramIndex(const std::string& path, std::uint64_t rowsPerCheckpoint)
    : path_(path),
      rowsPerCheckpoint_(rowsPerCheckpoint == 0 ? 1 : rowsPerCheckpoint),
      file_(path),
      walkSource_(qbx::FileByteSource::fromDescriptor(file_.fd)),
      reader_(*walkSource_),
      header_(reader_.readHeader()),
      model_(header_) {
  checkpoints_.push_back(ProgramCheckpoint{reader_.place(), model_, 0, false});
}

ProgramIndex::~ProgramIndex() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<qbx::FileByteSource> ProgramIndex::openSource() const {
  return qbx::FileByteSource::fromDescriptor(file_.fd);
}

bool ProgramIndex::step() {
  const std::optional<qbx::QbxRecord> record = reader_.next();
  if (!record) {
    // What only the whole program shows: the header's counts, the final state.
    reader_.checkTotals();
    model_.finish(walkSource_->size());
    return false;
  }
  if (record->type == qbx::kUserExecRecord) ++walked_.userCommands;
  const std::optional<qbx::TraceEvent> event = model_.apply(*record);
  if (!event) return true;
  walked_.clocks += event->clocks();
  trst_ = trstAfter(*event, trst_);
  ++walked_.kinds[static_cast<std::size_t>(event->kind)];
  ++walked_.rows;
  if (walked_.rows % rowsPerCheckpoint_ == 0) {
    const std::lock_guard<std::mutex> lock(mutex_);
    checkpoints_.push_back(ProgramCheckpoint{reader_.place(), model_, walked_.clocks, trst_});
    shared_ = walked_;
  }
  return true;
}

bool ProgramIndex::walkFor(std::chrono::steady_clock::duration budget) {
  const auto until = std::chrono::steady_clock::now() + budget;
  bool more = !walked_.done;
  try {
    for (std::uint64_t n = 1; more && !stop_; ++n) {
      more = step();
      if (n % kStepsPerLook == 0 && std::chrono::steady_clock::now() >= until) break;
    }
  } catch (const std::exception& error) {
    walked_.error = error.what();
    more = false;
  }
  walked_.done = !more;
  const std::lock_guard<std::mutex> lock(mutex_);
  shared_ = walked_;
  return walked_.done;
}

void ProgramIndex::walkAll() {
  // Pieces of a tenth of a second: the rows reach the other threads as they come.
  while (!stop_ && !walkFor(std::chrono::milliseconds(100))) {
  }
}

void ProgramIndex::start() {
  if (thread_.joinable() || walked_.done) return;
  thread_ = std::thread([this] { walkAll(); });
}

IndexProgress ProgramIndex::progress() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return shared_;
}

std::optional<ProgramCheckpoint> ProgramIndex::checkpoint(std::uint64_t number) const {
  const std::uint64_t at = number / rowsPerCheckpoint_;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (at >= checkpoints_.size()) return std::nullopt;
  return checkpoints_[at];
}

}  // namespace workbench::programview
