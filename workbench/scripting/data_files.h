#pragma once

// DataFile: where the workbench finds the files it ships with (the help book
// and the demo files). They are named relative to the folder the workbench
// starts in, and that is where they are looked for first, so a workbench
// started from the repository or from an unpacked folder uses the files
// there. An installed workbench is started from anywhere (a desktop menu
// starts it in the home folder), so when the current folder does not hold the
// file, the shared data folder of the installation is tried: for
// PREFIX/bin/Qbxdesk that is PREFIX/share/qbxdesk.
//
// Example:
//   help.Initialize(DataFile("./Qbxdesk_Help/Qbxdesk_Help.hhp"));

#include <string>
#include <string_view>

namespace workbench::scripting {

/// Shared data folder of an installation, relative to the folder of its programs.
inline constexpr std::string_view kInstalledDataFolder = "../share/qbxdesk";

/// DataFile returns name unchanged when it names a file below the current
/// folder, else the same name below the installed data folder when a file
/// lies there, else name unchanged.
std::string DataFile(std::string_view name);

/// DataFile as above, with the folder of the programs given (for tests).
std::string DataFile(std::string_view name, std::string_view programFolder);

}  // namespace workbench::scripting
