/*
 * Finds a state code's token name by walking kStateNames in order.
 */
#include "workbench/scripting/conversion_options.h"

namespace workbench::scripting {

std::optional<std::string_view> NameOfState(int code) {
  for (const StateName& state : kStateNames) {
    if (state.code == code) return state.name;
  }
  return std::nullopt;
}

}  // namespace workbench::scripting
