/*
 * Streams every record through the reader and the controller model and sums the clocks of each
 * event the model yields. It then runs the reader's totals check and the model's end check against
 * the file size.
 */
#include "qbx/validate_program.h"

#include <optional>

#include "qbx/controller_model.h"
#include "qbx/qbx_reader.h"

namespace qbx {

std::uint64_t validateProgram(const ByteSource& source) {
  QbxReader reader(source);
  ControllerModel model(reader.readHeader());
  std::uint64_t clocks = 0;
  while (const std::optional<QbxRecord> record = reader.next()) {
    if (const std::optional<TraceEvent> event = model.apply(*record)) clocks += event->clocks();
  }
  reader.checkTotals();
  model.finish(source.size());
  return clocks;
}

}  // namespace qbx
