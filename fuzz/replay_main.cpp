// Replays fuzz inputs without libFuzzer: every file named on the command line,
// and every file in every folder named there, goes once through the target's
// LLVMFuzzerTestOneInput. TMPDIR points at a fresh folder for the whole
// replay, which must be empty at the end. Exits non-zero when a folder cannot
// be read or a temporary file was left behind; a crash ends it by itself.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

// Inputs in a stable order; names starting with "." (placeholders) are skipped.
bool collect(const fs::path& path, std::vector<fs::path>& inputs) {
  std::error_code error;
  if (fs::is_regular_file(path, error)) {
    inputs.push_back(path);
    return true;
  }
  fs::directory_iterator it(path, error);
  if (error) {
    std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), error.message().c_str());
    return false;
  }
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : it) {
    if (entry.is_regular_file() && entry.path().filename().string().front() != '.') {
      found.push_back(entry.path());
    }
  }
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!collect(argv[i], inputs)) return 2;
  }

  std::string tmp = (fs::temp_directory_path() / "fuzz_replay_XXXXXX").string();
  if (!::mkdtemp(tmp.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  ::setenv("TMPDIR", tmp.c_str(), 1);
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

  for (const fs::path& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "replaying %s\n", input.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }

  std::error_code error;
  const bool clean = fs::is_empty(tmp, error) && !error;
  if (!clean) std::fprintf(stderr, "temporary files were left in %s\n", tmp.c_str());
  fs::remove_all(tmp, error);
  std::fprintf(stderr, "%zu inputs replayed\n", inputs.size());
  return clean ? 0 : 1;
}
