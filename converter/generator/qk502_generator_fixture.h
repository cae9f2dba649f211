#pragma once

// The generator's test fixture (tests only): a QK502 configuration from text,
// a generator writing into a string stream with a console of its own, the
// records of a written file as words, and streams that fail on purpose.

#include <functional>
#include <memory>
#include <sstream>
#include <streambuf>

#include <gtest/gtest.h>

#include "converter/config/qk502_settings.h"
#include "converter/config/tap_configuration.h"
#include "converter/generator/execution_block.h"
#include "converter/generator/file_size_limit.h"
#include "converter/generator/qk502_generator.h"
#include "converter/generator/scratch_temp_folder.h"
#include "converter/generator/test_bytes.h"

namespace converter::generator::testing_support {

using converter::bitvector::BitVectorStorageError;
using converter::config::QK502Configuration;
using converter::config::QK502Settings;
using converter::config::TapConfiguration;
using test_bytes::bytes;
using test_bytes::hex;

inline std::unique_ptr<QK502Configuration> qk502(const std::string& text) {
  std::istringstream in("DeviceType = QK502\n" + text);
  return std::make_unique<QK502Configuration>(in, "test.cfg");
}

// One record of a QBX file as its words (a user exec's bytes read as words).
using Record = std::vector<std::uint32_t>;

// The records after the header, split by their length words.
inline std::vector<Record> records(const std::string& file, bool little = true) {
  std::vector<Record> result;
  std::size_t at = 24;
  while (at * 4 < file.size()) {
    const std::uint32_t length = test_bytes::word(file, at + 1, little);
    Record r;
    for (std::size_t i = 0; i < length / 4; ++i) r.push_back(test_bytes::word(file, at + i, little));
    result.push_back(r);
    at += length / 4;
  }
  return result;
}

// A stream buffer in memory that can refuse to write, refuse to seek, or
// refuse every write after a seek.
class TestSink : public std::streambuf {
 public:
  bool refuseWrites = false;
  bool seekable = true;
  bool refuseAfterSeek = false;
  std::string data;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (refuseWrites) return 0;
    data.resize(std::max(data.size(), position_ + static_cast<std::size_t>(n)));
    data.replace(position_, static_cast<std::size_t>(n), s, static_cast<std::size_t>(n));
    position_ += static_cast<std::size_t>(n);
    return n;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    if (!seekable) return pos_type(off_type(-1));
    if (dir == std::ios_base::beg) position_ = static_cast<std::size_t>(off);
    if (dir == std::ios_base::end) position_ = data.size() + static_cast<std::size_t>(off);
    if (dir == std::ios_base::cur) position_ += static_cast<std::size_t>(off);
    if (refuseAfterSeek && position_ == 0) refuseWrites = true;
    return pos_type(off_type(position_));
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
    return seekoff(off_type(pos), std::ios_base::beg, mode);
  }

 private:
  std::size_t position_ = 0;
};

struct QK502GeneratorTest : testing::Test {
  ScratchTempFolder temp;
  std::unique_ptr<QK502Configuration> configuration = qk502("");
  std::stringstream out{std::ios::in | std::ios::out | std::ios::binary};
  // What the generator reports (its statistics) lands here.
  std::ostringstream console_text;
  converter::console::StreamConsoleSink console{console_text, console_text};
  std::unique_ptr<QK502Generator> generator;

  void SetUp() override { make(""); }
  // No temporary file may outlive a test, however it ended.
  void TearDown() override {
    generator.reset();
    EXPECT_TRUE(temp.entries().empty()) << "left " << temp.entries().front();
  }

  void make(const std::string& settings, ByteOrder order = ByteOrder::LittleEndian,
            std::ostream* stream = nullptr) {
    generator.reset();
    configuration = qk502(settings);
    generator = std::make_unique<QK502Generator>(QK502Settings::read(*configuration),
                                                 stream ? stream : &out, order, console);
  }

  // Runs writeOutput and returns what it printed.
  std::string write() {
    console_text.str("");
    generator->writeOutput();
    return console_text.str();
  }

  std::string writeError() {
    console_text.str("");
    std::string message;
    try {
      generator->writeOutput();
    } catch (const TapGeneratorException& e) {
      message = e.what();
    }
    printed = console_text.str();
    return message;
  }
  std::string printed;

  ExecutionBlock& block() { return *generator->blocks().front(); }
};


}  // namespace converter::generator::testing_support
