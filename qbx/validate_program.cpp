#include "qbx/validate_program.h"

#include <optional>

#include "qbx/controller_model.h"
#include "qbx/qbx_reader.h"

namespace qbx {

void validateProgram(const ByteSource& source) {
  QbxReader reader(source);
  ControllerModel model(reader.readHeader());
  while (const std::optional<QbxRecord> record = reader.next()) model.apply(*record);
  reader.checkTotals();
  model.finish(source.size());
}

}  // namespace qbx
