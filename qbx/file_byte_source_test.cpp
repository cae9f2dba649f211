#include "qbx/file_byte_source.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "qbx/qbx_test_file.h"

namespace qbx {
namespace {

using testing::Bytes;
using testing::TempFile;

// Three blocks and a short one; byte i holds i * 7 mod 251, so every byte is
// told apart from its neighbours.
Bytes numberedBytes() {
  Bytes bytes(3 * FileByteSource::kBlockBytes + 1000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 % 251);
  return bytes;
}

TEST(FileByteSourceTest, ReadsAnyRangeWhetherCachedOrNot) {
  const Bytes bytes = numberedBytes();
  const TempFile file(bytes);
  const FileByteSource source(file.path());
  ASSERT_EQ(bytes.size(), source.size());
  const std::size_t block = FileByteSource::kBlockBytes;
  struct Range {
    std::uint64_t offset;
    std::size_t count;
  };
  // Within a block, across one and two block edges, into the short last
  // block, a whole block (read past the cache), and back to the start.
  const Range ranges[] = {{10, 4},          {block - 2, 4},   {block - 3, block + 6},
                          {3 * block - 5, 1005}, {block, block}, {0, 12},
                          {2 * block + 7, 9}};
  for (const Range& r : ranges) {
    std::vector<std::uint8_t> got(r.count);
    source.read(r.offset, got.data(), r.count);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + static_cast<long>(r.offset)))
        << r.offset << " + " << r.count;
  }
}

TEST(FileByteSourceTest, ReportsAReadPastTheEnd) {
  const TempFile file(Bytes(100, 1));
  const FileByteSource source(file.path());
  std::uint8_t bytes[8];
  EXPECT_THROW(source.read(96, bytes, 8), std::runtime_error);
}

TEST(FileByteSourceTest, ReadsAFileOpenOnADescriptorOfItsOwn) {
  const Bytes bytes = numberedBytes();
  const TempFile file(bytes);
  const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const auto source = FileByteSource::fromDescriptor(fd);
  ::close(fd);  // the source keeps a descriptor of its own
  std::uint8_t got[3];
  source->read(1000, got, 3);
  EXPECT_EQ(bytes[1001], got[1]);
  EXPECT_EQ(bytes.size(), source->size());
}

}  // namespace
}  // namespace qbx
