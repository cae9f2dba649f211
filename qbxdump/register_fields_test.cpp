/*
 * Checks that registerFields names only the fields a masked write selects, in bit order, with
 * named values as words.
 */
#include "qbxdump/register_fields.h"

#include <gtest/gtest.h>

namespace qbxdump {
namespace {

// Joins the fields as name=value with single spaces, so an empty string means the mask selected
// nothing.
std::string describe(std::uint32_t number, std::uint32_t mask, std::uint32_t value) {
  std::string text;
  for (const RegisterField& field : registerFields(number, mask, value)) {
    text += (text.empty() ? "" : " ") + std::string(field.name) + "=" + field.valueText();
  }
  return text;
}

TEST(RegisterFieldsTest, NamesOnlyTheFieldsAWriteChanges) {
  EXPECT_EQ("trst=1", describe(4, 0x8, 0x4B));
  EXPECT_EQ("setup-reset=1", describe(4, 0x4, 0x4));
  EXPECT_EQ("loopback=Normal", describe(4, 0x3, 0x40));
  EXPECT_EQ("loopback=Safe scan-bridge=1 tdo-default=Low tdo-sm-mode=Default2 32-bit-interface=1",
            describe(4, 0x8C53, 0x8813));
  EXPECT_EQ("divider=2", describe(5, 0xFE, 0x2));
  EXPECT_EQ("", describe(5, 0x0, 0x0));
  EXPECT_EQ("tdi-half-full-irq=0 tdi-full-irq=1 tdo-empty-irq=0 tdo-half-empty-irq=1",
            describe(2, 0x1E00, 0x1400));
  EXPECT_EQ("vector-interrupt=0", describe(2, 0x7, 0x0));
  // The start slot is one below the written value, wrapping at 8: 0 gives 7, 1 gives 0.
  EXPECT_EQ("slot=7", describe(0, 0x7, 0x0));
  EXPECT_EQ("slot=0", describe(0, 0x7, 0x1));
}

}  // namespace
}  // namespace qbxdump
