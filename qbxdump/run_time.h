#pragma once

// The run-time wording of the listing's summary line lives with the program
// reader, which the workbench's program page shares; the listing's writers
// keep using it by these names.

#include "qbx/run_time.h"

namespace qbxdump {

using qbx::clockSummary;
using qbx::frequencyText;
using qbx::groupedNumber;
using qbx::secondsText;

}  // namespace qbxdump
