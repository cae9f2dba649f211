/*
 * Tests DataFile against a throwaway installation under a temporary root, started from an empty
 * work folder. The program folder is always passed explicitly, so the location of the test binary
 * plays no part.
 */
#include "workbench/scripting/data_files.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace workbench::scripting {
namespace {

namespace fs = std::filesystem;

// An installation under root/prefix (programs in bin, data in share/qbxdesk)
// and an empty folder root/work to start in.
struct DataFilesTest : testing::Test {
  DataFilesTest() {
    std::string pattern = (fs::temp_directory_path() / "qbxdesk-data-XXXXXX").string();
    // mkdtemp fills the XXXXXX in place and creates a folder no other run shares.
    root = mkdtemp(pattern.data());
    bin = root / "prefix" / "bin";
    share = root / "prefix" / "share" / "qbxdesk";
    fs::create_directories(bin);
    fs::create_directories(share / "Qbxdesk_Help");
    std::ofstream(share / "Qbxdesk_Help" / "Qbxdesk_Help.hhp") << "[OPTIONS]\n";
    fs::create_directories(root / "work");
    previous = fs::current_path();
    // From here on, relative names miss unless a test creates them in work.
    fs::current_path(root / "work");
  }
  // Returns to the old folder first, since the current folder is about to be removed.
  ~DataFilesTest() override {
    fs::current_path(previous);
    fs::remove_all(root);
  }
  fs::path root, bin, share, previous;
};

TEST_F(DataFilesTest, AnInstalledWorkbenchStartedElsewhereFindsItsDataFolder) {
  EXPECT_EQ((share / "Qbxdesk_Help" / "Qbxdesk_Help.hhp").string(),
            DataFile("./Qbxdesk_Help/Qbxdesk_Help.hhp", bin.string()));
}

TEST_F(DataFilesTest, AFileBelowTheStartingFolderWins) {
  fs::create_directories("Qbxdesk_Help");
  std::ofstream("Qbxdesk_Help/Qbxdesk_Help.hhp") << "[OPTIONS]\n";
  // The local copy wins even though the installation also holds the file.
  EXPECT_EQ("./Qbxdesk_Help/Qbxdesk_Help.hhp",
            DataFile("./Qbxdesk_Help/Qbxdesk_Help.hhp", bin.string()));
}

TEST_F(DataFilesTest, NamesFoundNowhereOrAbsoluteStayAsGiven) {
  // The caller then reports the missing file under the name it knows.
  EXPECT_EQ("ConfigFiles/QKA502.cfg", DataFile("ConfigFiles/QKA502.cfg", bin.string()));
  // A program folder with no ../share/qbxdesk beside it finds nothing, so the name comes back
  // unchanged.
  EXPECT_EQ("./Qbxdesk_Help/Qbxdesk_Help.hhp",
            DataFile("./Qbxdesk_Help/Qbxdesk_Help.hhp", (root / "work").string()));
  EXPECT_EQ("./Qbxdesk_Help/Qbxdesk_Help.hhp", DataFile("./Qbxdesk_Help/Qbxdesk_Help.hhp", ""));
  const std::string absolute = (root / "Qbxdesk_Help" / "Qbxdesk_Help.hhp").string();
  // An absolute name is never redirected, even when the installation could supply the file.
  EXPECT_EQ(absolute, DataFile(absolute, bin.string()));
}

}  // namespace
}  // namespace workbench::scripting
