/*
 * Resolves a shipped file's name: absolute names and names found from the current folder stay as
 * given; otherwise kInstalledDataFolder beside the program folder is tried, and the name is kept
 * unchanged when nothing is there either.
 */
#include "workbench/scripting/data_files.h"

#include <filesystem>
#include <system_error>

#include "workbench/scripting/converter_process.h"

namespace workbench::scripting {

std::string DataFile(std::string_view name) {
  // The empty name leaves the folder of the running program, ended by a separator.
  const std::filesystem::path self(ConverterProcess::BesideThisProgram(""));
  return DataFile(name, self.parent_path().string());
}

std::string DataFile(std::string_view name, std::string_view programFolder) {
  std::error_code error;
  const std::filesystem::path relative{std::string(name)};
  if (relative.is_absolute() || std::filesystem::exists(relative, error) || programFolder.empty()) {
    return std::string(name);
  }
  // With programFolder /opt/q/bin and name ./Help/x.hhp this normalizes to
  // /opt/q/share/qbxdesk/Help/x.hhp.
  const std::filesystem::path installed =
      (std::filesystem::path(std::string(programFolder)) / kInstalledDataFolder / relative)
          .lexically_normal();
  if (!std::filesystem::exists(installed, error)) return std::string(name);
  return installed.string();
}

}  // namespace workbench::scripting
