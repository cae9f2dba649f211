#include "converter/generator/qbx_file_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "converter/generator/test_bytes.h"

namespace converter::generator {
namespace {

using test_bytes::bytes;
using test_bytes::hex;

// The header goes back over the first 96 bytes even when the records are
// still in the writer's buffer: they follow it in the file, and its counts
// are the final ones.
TEST(QbxFileWriterTest, RewritesTheHeaderBehindBufferedRecords) {
  std::stringstream file;
  QbxFileWriter writer(file, ByteOrder::BigEndian);
  writer.start(converter::tap::RTI, converter::tap::TLR);
  writer.writeRegister({registers::kStart, 0x7, 0x1}, "start");
  writer.rewriteHeader();

  std::string header = bytes({
      0x51, 0x42, 0x58, 0x32, 0x00, 0x00, 0x01, 0x02,  // magic, version
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // longest vector, longest buffer
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // no macros, no vectors
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,  // no buffers, 1 register
      0x00, 0x00, 0x01, 0x02,                          // RTI + 1, TLR + 1
  });
  header.resize(96, '\0');
  const std::string record = bytes({
      0xff, 0xff, 0x00, 0x04, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00,  // register 0, 24 bytes
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01,  // start, mask 7, value 1
  });
  EXPECT_EQ(hex(header + record), hex(file.str()));
}

}  // namespace
}  // namespace converter::generator
