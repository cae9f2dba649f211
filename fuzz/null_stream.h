#pragma once

// NullBuffer: a stream buffer that swallows everything, so that the targets can
// print as much as they like without the console slowing a fuzzing run down.

#include <streambuf>

namespace fuzz {

/// A stream buffer that accepts and drops every character.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char_type*, std::streamsize count) override { return count; }
};

}  // namespace fuzz
