#pragma once

// The instruction codes of XSVF, the binary form of SVF that Xilinx defined
// and that svf2xsvf and vendor tools write, with their names. Every operand
// that follows a code is a whole number of bytes, most significant byte
// first; scan data of n bits takes ceil(n / 8) bytes, its last byte holding
// bits 7 to 0. The TAP state bytes of XSTATE, XWAIT and XWAITSTATE use the
// codes of converter::tap::TapState (0 Test-Logic-Reset ... 15 Update-IR).
//
// Example:
//   xsvfName(0x09);         // "XSDRTDO"
//   isXsvfCode(0x05);       // false: 0x05 and 0x06 were never assigned

#include <array>
#include <cstdint>
#include <string_view>

namespace converter::xsvf {

enum class XsvfCode : std::uint8_t {
  XCOMPLETE = 0x00,     // end of the program
  XTDOMASK = 0x01,      // mask[XSDRSIZE]: the bits later DR scans compare
  XSIR = 0x02,          // length (1 byte), tdi: an IR scan
  XSDR = 0x03,          // tdi[XSDRSIZE]: a DR scan, expecting XSDRTDO's last value
  XRUNTEST = 0x04,      // microseconds (4 bytes) in Run-Test/Idle after each scan
  XREPEAT = 0x07,       // retries (1 byte) of a DR scan whose TDO does not match
  XSDRSIZE = 0x08,      // bits (4 bytes) of the DR scans that follow
  XSDRTDO = 0x09,       // tdi, tdo[XSDRSIZE]: a DR scan with its expected value
  XSETSDRMASKS = 0x0A,  // address mask, data mask[XSDRSIZE] for XSDRINC
  XSDRINC = 0x0B,       // tdi[XSDRSIZE], count (1 byte), data...: scans of rising addresses
  XSDRB = 0x0C,         // tdi[XSDRSIZE]: the first piece of a DR scan
  XSDRC = 0x0D,         // tdi[XSDRSIZE]: a further piece
  XSDRE = 0x0E,         // tdi[XSDRSIZE]: the last piece
  XSDRTDOB = 0x0F,      // tdi, tdo[XSDRSIZE]: the same, each piece with its expected value
  XSDRTDOC = 0x10,
  XSDRTDOE = 0x11,
  XSTATE = 0x12,        // state (1 byte): a state move
  XENDIR = 0x13,        // 0 Run-Test/Idle, 1 Pause-IR: where IR scans end
  XENDDR = 0x14,        // 0 Run-Test/Idle, 1 Pause-DR: where DR scans end
  XSIR2 = 0x15,         // length (2 bytes), tdi: an IR scan
  XCOMMENT = 0x16,      // text up to a zero byte
  XWAIT = 0x17,         // wait state, end state (1 byte each), microseconds (4 bytes)
  XWAITSTATE = 0x18,    // wait state, end state, clocks, microseconds (4 bytes each)
  XLCOUNT = 0x19,       // loop count (4 bytes) for XLSDR
  XLDELAY = 0x1A,       // state (1 byte), clocks, microseconds (4 bytes each) before each XLSDR try
  XLSDR = 0x1B,         // tdi, tdo[XSDRSIZE]: a DR scan repeated until TDO matches
  XTRST = 0x1C,         // 0 on, 1 off, 2 high impedance, 3 absent
};

/// The code's byte: `+XsvfCode::XSDR` is 0x03, for comparing with bytes read.
constexpr std::uint8_t operator+(XsvfCode code) { return static_cast<std::uint8_t>(code); }

/// The instruction's name ("XSDRTDO"); "" for a byte that is no instruction
/// code (0x05, 0x06 and everything above 0x1C).
constexpr std::string_view xsvfName(std::uint8_t code) {
  constexpr std::array<std::string_view, 0x1D> names = {
      "XCOMPLETE", "XTDOMASK", "XSIR",     "XSDR",     "XRUNTEST",     "",        "",
      "XREPEAT",   "XSDRSIZE", "XSDRTDO",  "XSETSDRMASKS", "XSDRINC",  "XSDRB",   "XSDRC",
      "XSDRE",     "XSDRTDOB", "XSDRTDOC", "XSDRTDOE", "XSTATE",       "XENDIR",  "XENDDR",
      "XSIR2",     "XCOMMENT", "XWAIT",    "XWAITSTATE", "XLCOUNT",    "XLDELAY", "XLSDR",
      "XTRST"};
  return code < names.size() ? names[code] : std::string_view();
}

constexpr std::string_view xsvfName(XsvfCode code) { return xsvfName(+code); }

/// True for the bytes that start an XSVF instruction.
constexpr bool isXsvfCode(std::uint8_t code) { return !xsvfName(code).empty(); }

}  // namespace converter::xsvf
