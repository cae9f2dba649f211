// svf_read_bench: how fast SvfReader reads SVF, and how much memory it needs.
//
//   svf_read_bench [--max-bits N] [--repeat N]
//
// Writes generated SVF files into $TMPDIR (removed again at the end), reads
// each with the do-nothing device and generator in a process of its own
// (this program run as "svf_read_bench --read FILE"), and prints
// per file its size, the best read speed in MB/s and the child's peak resident
// set (ru_maxrss). The files: one SDR of 10^6 bits and of each further power of
// ten up to --max-bits (default 10^8), TDI wrapped at 64 digits per line;
// 20,000 scans of 32 to 4096 bits with TDI, TDO and MASK; 10^6 tiny scans.
// Peak memory should be the same for every one-SDR file.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "converter/device/tap_device.h"
#include "converter/generator/tap_generator.h"
#include "converter/svf/svf_reader.h"

namespace {

constexpr const char* kPreamble =
    "! generated benchmark input\nTRST OFF;\nENDIR IDLE;\nENDDR IDLE;\nSTATE RESET;\nSIR 8 TDI (02);\n";
constexpr int kWrap = 64;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "svf_read_bench: error: %s\n", message.c_str());
  std::exit(1);
}

// Deterministic digits, so every run reads the same files.
class DigitSource {
 public:
  char next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return "0123456789ABCDEF"[state_ & 15];
  }
  std::uint32_t below(std::uint32_t limit) {
    next();
    return static_cast<std::uint32_t>(state_ >> 32) % limit;
  }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// A generated input file in $TMPDIR, created with mkstemps and removed when done.
class TempSvf {
 public:
  TempSvf() {
    const char* folder = std::getenv("TMPDIR");
    path_ = std::string(folder && *folder ? folder : "/tmp") + "/svf_read_bench_XXXXXX.svf";
    const int fd = mkstemps(path_.data(), 4);
    if (fd < 0) fail("cannot create a file in the temporary folder: " + std::string(std::strerror(errno)));
    file_ = fdopen(fd, "w");
    if (!file_) fail("cannot open '" + path_ + "' for writing");
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
  }
  ~TempSvf() {
    if (file_) std::fclose(file_);
    std::remove(path_.c_str());
  }
  TempSvf(const TempSvf&) = delete;
  TempSvf& operator=(const TempSvf&) = delete;

  void put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), file_); }
  void put(char c) { std::fputc(c, file_); }
  void close() {
    if (std::fclose(file_) != 0) fail("cannot write '" + path_ + "'");
    file_ = nullptr;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

void writeDigits(TempSvf& file, DigitSource& source, std::uint64_t digits, bool wrap) {
  for (std::uint64_t i = 0; i < digits; ++i) {
    file.put(source.next());
    if (wrap && (i + 1) % kWrap == 0) file.put('\n');
  }
}

void writeOneSdr(TempSvf& file, std::uint64_t bits) {
  DigitSource source;
  file.put(kPreamble);
  file.put("SDR " + std::to_string(bits) + " TDI (\n");
  writeDigits(file, source, (bits + 3) / 4, true);
  file.put("\n);\nRUNTEST 100 TCK;\nSTATE RESET;\n");
  file.close();
}

void writeScans(TempSvf& file, int count, std::uint32_t minBits, std::uint32_t maxBits, bool expect) {
  DigitSource source;
  file.put(kPreamble);
  for (int i = 0; i < count; ++i) {
    const std::uint32_t bits = minBits + source.below(maxBits - minBits + 1);
    const std::uint64_t digits = (bits + 3) / 4;
    if (i % 16 == 0) file.put("SIR 8 TDI (" + std::string{source.next(), source.next()} + ");\n");
    file.put("SDR " + std::to_string(bits) + " TDI (");
    writeDigits(file, source, digits, false);
    if (expect) {
      file.put(")\n\tTDO (");
      writeDigits(file, source, digits, false);
      file.put(")\n\tMASK (");
      writeDigits(file, source, digits, false);
    }
    file.put(");\n");
  }
  file.put("RUNTEST 100 TCK;\nSTATE RESET;\n");
  file.close();
}

struct Measurement {
  double seconds;
  long peakKilobytes;
};

// Reads the file with the do-nothing device; returns the seconds taken.
double readOnce(const std::string& path) {
  converter::generator::TapStubGenerator generator(converter::generator::ByteOrder::LittleEndian, nullptr, nullptr);
  converter::device::TapStubDevice device(&generator, nullptr, converter::tap::UNK, converter::tap::UNK);
  // Errors still reach the terminal: a rejected file is a broken benchmark.
  converter::console::StreamConsoleSink console(std::cout, std::cerr);
  converter::svf::SvfReader reader(device, console, true, false);
  const auto start = std::chrono::steady_clock::now();
  reader.open(path);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!reader.result()) fail("'" + path + "' was rejected");
  return seconds;
}

// Runs "svf_read_bench --read FILE" as a new process, so that its peak
// resident set is that of a reader alone, like a converter run's.
Measurement measure(const std::string& path) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) fail("pipe failed");
  const pid_t child = fork();
  if (child < 0) fail("fork failed");
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execl("/proc/self/exe", "svf_read_bench", "--read", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  char text[64] = {};
  const ssize_t got = read(pipeFds[0], text, sizeof text - 1);
  close(pipeFds[0]);
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child) fail("wait4 failed");
  if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("reading '" + path + "' failed");
  return {std::strtod(text, nullptr), usage.ru_maxrss};
}

void run(const std::string& label, TempSvf& file, int repeat) {
  struct stat info {};
  if (stat(file.path().c_str(), &info) != 0) fail("cannot stat '" + file.path() + "'");
  const auto bytes = static_cast<double>(info.st_size);
  Measurement best{1e300, 0};
  for (int i = 0; i < repeat; ++i) {
    const Measurement m = measure(file.path());
    if (m.seconds < best.seconds) best.seconds = m.seconds;
    if (m.peakKilobytes > best.peakKilobytes) best.peakKilobytes = m.peakKilobytes;
  }
  std::printf("%-24s %10.1f MB %10.1f MB/s %8.1f MB peak\n", label.c_str(), bytes / 1e6, bytes / 1e6 / best.seconds,
              static_cast<double>(best.peakKilobytes) / 1024.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t maxBits = 100'000'000;
  int repeat = 3;
  if (argc == 3 && std::string(argv[1]) == "--read") {
    try {
      std::printf("%.9f\n", readOnce(argv[2]));
      return 0;
    } catch (const std::exception& e) {
      fail("'" + std::string(argv[2]) + "': " + e.what());
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--max-bits" && i + 1 < argc) {
      maxBits = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: svf_read_bench [--max-bits N] [--repeat N]\n");
      return 2;
    }
  }
  if (maxBits > 0xFFFFFFFFull) fail("--max-bits must be below 2^32");
  std::printf("%-24s %13s %15s %13s\n", "file", "size", "speed", "memory");
  for (std::uint64_t bits = 1'000'000; bits <= maxBits; bits *= 10) {
    TempSvf file;
    writeOneSdr(file, bits);
    run("one SDR of " + std::to_string(bits) + " bits", file, repeat);
  }
  {
    TempSvf file;
    writeScans(file, 20'000, 32, 4096, true);
    run("20000 scans TDI/TDO/MASK", file, repeat);
  }
  {
    TempSvf file;
    writeScans(file, 1'000'000, 1, 16, false);
    run("1000000 tiny scans", file, repeat);
  }
  return 0;
}
