/* The SVF scanner: longest match, earlier rule first on a tie.
 *
 * Four modes. INITIAL reads commands; the grammar switches to VECTOR_MODE for
 * the hex data after TDI/TDO/MASK/SMASK and to CONDITION_MODE for a PIO list;
 * XUSER switches to XUSER_MODE for the rest of its line.
 *
 * SVF is not case sensitive: keywords, state names and units are written
 * below in capitals and match in any mix of case (RunTest, DrPause, kHz).
 * flex folds case into the tables, not into the input, so matching costs the
 * same and yytext keeps the case as written (labels, XUSER words). Every
 * other rule is the same in either case anyway.
 *
 * Hex vectors are the bulk of real SVF files (tens of megabytes of digits), so
 * they never become a flex token: after "(" the digits are taken straight out
 * of flex's input buffer, a run at a time, into the HexDigitBuffer, which
 * decodes them as they come and spills the words to a temporary file beyond
 * its first 256 KiB. Comments are skipped the same way. Any other token is
 * bounded by kMaxTokenBytes, so no input can make the scanner's memory grow
 * without limit.
 *
 * Short commands are the bulk of programming files (a scan with a few short
 * vectors, line after line), so before the matcher looks for a token the
 * scanner tries to read a scan, header or trailer in its plain one-line form
 * whole, straight out of the buffer (wholeCommandToken()). Between commands
 * it completes such commands itself; anything else goes to the rules below.
 */

%option reentrant noyywrap nounput noinput batch 8bit never-interactive full
%option case-insensitive
%option prefix="svfyy" noyyrealloc
%option extra-type="ScanContext*"

%{
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "converter/bitvector/bit_vector.h"
#include "converter/bitvector/hex_decode.h"
#include "converter/bitvector/hex_digit_buffer.h"
#include "converter/svf/svf_actions.h"
#include "converter/svf/svf_input_error.h"
#include "converter/svf/svf_messages.h"
#include "converter/svf/svf_parse.h"
#include "converter/svf/svf_reader.h"
#include "converter/tap/tap_state.h"
#include "svf_parser.h"

namespace {

using converter::bitvector::BitVector;
using converter::bitvector::HexDigitBuffer;
using converter::svf::OptionCommand;
namespace hex = converter::bitvector::hex;

struct ScanContext {
  converter::svf::SvfActions* actions;
  converter::svf::SvfReader* reader;
  HexDigitBuffer* digits;
  // Words reach the parser by pointer, so that its value type stays one
  // machine word (a 48-byte value copied at every reduction cost more than
  // the rest of the parse). A label's value is never used: one slot. An
  // XUSER name lives until its command is reduced, which happens before the
  // next XUSER's name is read; each argument is taken at once, so a few
  // slots in turn are enough.
  converter::svf::SvfWord label{};
  converter::svf::SvfWord userName{};
  converter::svf::SvfWord userArguments[4]{};
  // Where an option's keyword last found a vector that is not short: vector
  // mode then need not look at the same digits again. Only a hint: a buffer
  // refilled in between can put other text there, which then merely misses
  // the short path.
  const char* longVectorAt = nullptr;
  // The command of the last WHOLE_OPTION_COMMAND token; the parser completes
  // it before it asks for the next token. Its vectors are reused from one
  // command to the next.
  converter::svf::WholeOptionCommand whole{};
  unsigned nextUserArgument = 0;
  bool userNameNext = false;
};

// Longest token (label, number, XUSER word, condition list) the scanner holds.
// Far beyond anything a real file has; bounds flex's buffer growth.
constexpr std::size_t kMaxTokenBytes = std::size_t{1} << 20;

// Thrown out of flex's buffer growth when a token exceeds kMaxTokenBytes.
struct TokenTooLong {};

// Vectors are at most 2^32 - 1 bits long; digits beyond this count are not
// stored, the vector is rejected when it closes.
constexpr std::uint64_t kMaxVectorDigits = 0xFFFFFFFFull / 4;

std::size_t readInput(std::FILE* input, char* buffer, std::size_t size);
int scanVector(yyscan_t scanner, SVFYYSTYPE* value);
void skipComment(yyscan_t scanner);
void skipBlanks(yyscan_t scanner);
class RawInput;
char* commentSkipped(RawInput& input, char* p);
int optionToken(yyscan_t scanner, SVFYYSTYPE* value, int keyword, int withVector);
int wholeCommandToken(yyscan_t scanner, SVFYYSTYPE* value);

// Lengths, counts and times are 32-bit values; a larger number would wrap
// into a different, valid-looking one.
constexpr std::string_view kLargestInteger = "4294967295";

bool outOfRange(const char* digits, std::size_t count) {
  std::string_view text(digits, count);
  const std::size_t significant = text.find_first_not_of('0');
  if (significant == std::string_view::npos) return false;
  text.remove_prefix(significant);
  return text.size() > kLargestInteger.size() ||
         (text.size() == kLargestInteger.size() && text > kLargestInteger);
}

int integerToken(const char* digits, std::size_t count, SVFYYSTYPE* value, converter::svf::SvfReader& reader) {
  if (outOfRange(digits, count)) {
    reader.error(converter::svf::messages::kIntegerOutOfRange);
    return INVALID_INTEGER;
  }
  // value * 10 + digit in 32-bit two's complement: values from 2^31 on come
  // out negative, as the actions have always received them.
  std::uint32_t number = 0;
  for (std::size_t i = 0; i < count; ++i) number = number * 10u + static_cast<std::uint32_t>(digits[i] - '0');
  value->integer = static_cast<std::int32_t>(number);
  return number == 0 ? VAL_ZEROINT : VAL_NONZEROINT;
}

int userWordToken(ScanContext& context, const char* text, std::size_t length, SVFYYSTYPE* value) {
  converter::svf::SvfWord* slot = &context.userName;
  if (!context.userNameNext) {
    slot = &context.userArguments[context.nextUserArgument];
    context.nextUserArgument = (context.nextUserArgument + 1) % 4;
  }
  context.userNameNext = false;
  *slot = converter::svf::SvfWord::from(text, length);
  value->word = slot;
  return CMQ_XARG;
}

int stateToken(int code, SVFYYSTYPE* value) {
  value->state = code;
  return VAL_TAPSTATE;
}

int hertzToken(double factor, SVFYYSTYPE* value) {
  value->real = factor;
  return TOK_HERTZ;
}

int countNewlines(const char* text, std::size_t length) {
  int newlines = 0;
  for (std::size_t i = 0; i < length; ++i) newlines += text[i] == '\n';
  return newlines;
}

}  // namespace

#define YY_DECL int svfyylex(SVFYYSTYPE* yylval, yyscan_t yyscanner)
// Large reads: on a virtual machine each system call costs as much as
// scanning several kilobytes of digits.
#undef YY_BUF_SIZE
#define YY_BUF_SIZE 262144
#define YY_READ_BUF_SIZE 262144
#define YY_INPUT(buffer, result, size) \
  (result) = static_cast<int>(readInput(yyin, (buffer), static_cast<std::size_t>(size)))
#define YY_FATAL_ERROR(message) throw std::runtime_error(message)
%}

%x VECTOR_MODE CONDITION_MODE XUSER_MODE

DIGIT     [0-9]
EXPONENT  [Ee][+-]?{DIGIT}+
LABEL     [A-Za-z_]+[A-Za-z0-9]*
BLANK     [ \t\r]
COMMENT   "!"|"//"

%%

%{
  // The grammar's requests take effect when the next token is asked for.
  if (yyextra->actions->takeVectorModeRequest()) {
    BEGIN(VECTOR_MODE);
  } else if (yyextra->actions->takeConditionModeRequest()) {
    BEGIN(CONDITION_MODE);
  }
  // Blanks between tokens are most of what the matcher would otherwise see
  // as tokens of their own; XUSER words are the one place a '\r' belongs to.
  // Between commands, a scan, header or trailer in its plain form on one
  // line is read here whole, without the matcher.
  if (YY_START == INITIAL) {
    if (const int token = wholeCommandToken(yyscanner, yylval)) return token;
  } else if (YY_START != XUSER_MODE) {
    skipBlanks(yyscanner);
  }
%}

ENDIR               return CMD_ENDIR;
ENDDR               return CMD_ENDDR;
HDR                 return CMD_HDR;
HIR                 return CMD_HIR;
PIO                 return CMD_PIO;
PIOMAP              return CMD_PIOMAP;
RUNTEST             return CMD_RUNTEST;
SDRP                return CMD_SDRP;
SDR                 return CMD_SDR;
SIRP                return CMD_SIRP;
SIR                 return CMD_SIR;
STATE               return CMD_STATE;
TDR                 return CMD_TDR;
TIR                 return CMD_TIR;
TRST                return CMD_TRST;
HALT                return CMD_HALT;
XUSER               {
  yyextra->userNameNext = true;
  BEGIN(XUSER_MODE);
  return CMD_XUSER;
}
TDI                 return optionToken(yyscanner, yylval, CMQ_TDI, OPT_TDI_VECTOR);
TDO                 return optionToken(yyscanner, yylval, CMQ_TDO, OPT_TDO_VECTOR);
MASK                return optionToken(yyscanner, yylval, CMQ_MASK, OPT_MASK_VECTOR);
SMASK               return optionToken(yyscanner, yylval, CMQ_SMASK, OPT_SMASK_VECTOR);
IN                  return TOK_IN;
OUT                 return TOK_OUT;
ON                  return TOK_ON;
OFF                 return TOK_OFF;
Z                   return TOK_Z;
ABSENT              return TOK_ABSENT;
TCK                 return TOK_TCK;
SCK                 return TOK_SCK;
ENDSTATE            return TOK_ENDSTATE;
MAXIMUM             return TOK_MAXIMUM;
SEC                 return TOK_SEC;

FREQUENCY           return TOK_FREQUENCY;

HZ                  return hertzToken(1.0, yylval);
KHZ                 return hertzToken(1e3, yylval);
MHZ                 return hertzToken(1e6, yylval);
GHZ                 return hertzToken(1e9, yylval);

RESET               return stateToken(converter::tap::TLR, yylval);
IDLE                return stateToken(converter::tap::RTI, yylval);
DRSELECT            return stateToken(converter::tap::SDS, yylval);
DRCAPTURE           return stateToken(converter::tap::CDR, yylval);
DRSHIFT             return stateToken(converter::tap::SDR, yylval);
DREXIT1             return stateToken(converter::tap::E1D, yylval);
DRPAUSE             return stateToken(converter::tap::PDR, yylval);
DREXIT2             return stateToken(converter::tap::E2D, yylval);
DRUPDATE            return stateToken(converter::tap::UDR, yylval);
IRSELECT            return stateToken(converter::tap::SIS, yylval);
IRCAPTURE           return stateToken(converter::tap::CIR, yylval);
IRSHIFT             return stateToken(converter::tap::SIR, yylval);
IREXIT1             return stateToken(converter::tap::E1I, yylval);
IRPAUSE             return stateToken(converter::tap::PIR, yylval);
IREXIT2             return stateToken(converter::tap::E2I, yylval);
IRUPDATE            return stateToken(converter::tap::UIR, yylval);

{DIGIT}+            return integerToken(yytext, static_cast<std::size_t>(yyleng), yylval, *yyextra->reader);

{DIGIT}+{EXPONENT}                    |
{DIGIT}+"."{DIGIT}*                   |
{DIGIT}+"."{DIGIT}+{EXPONENT}         {
  yylval->real = std::strtod(yytext, nullptr);
  return VAL_REAL;
}

{LABEL}             {
  yyextra->label = converter::svf::SvfWord::from(yytext, static_cast<std::size_t>(yyleng));
  yylval->word = &yyextra->label;
  return VAL_LABEL;
}

";"                 return OPR_SEMIC;

{COMMENT}           skipComment(yyscanner);
\n                  yyextra->reader->countLines(1);
{BLANK}{1,64}       /* skipped */
.                   /* anything else, "(" and ")" and NUL bytes included, is skipped */

<VECTOR_MODE>"("    return scanVector(yyscanner, yylval);
<VECTOR_MODE>{COMMENT}  skipComment(yyscanner);
<VECTOR_MODE>\n     yyextra->reader->countLines(1);
<VECTOR_MODE>{BLANK}{1,64}  /* skipped */
<VECTOR_MODE>.      return INVALID_VECTOR;

<CONDITION_MODE>"("[HLUXDZhluxdz \t\r\n]+")"  {
  yyextra->reader->countLines(countNewlines(yytext, static_cast<std::size_t>(yyleng)));
  BEGIN(INITIAL);
  return VAL_CONDITIONLIST;
}
<CONDITION_MODE>{COMMENT}  skipComment(yyscanner);
<CONDITION_MODE>\n  yyextra->reader->countLines(1);
<CONDITION_MODE>{BLANK}{1,64}  /* skipped */
<CONDITION_MODE>.   return INVALID_CONDITION;

  /* A bare word wins over a quoted string of the same length. Newlines inside
     a quoted string are not counted. */
<XUSER_MODE>[^ \t\n]+  return userWordToken(*yyextra, yytext, static_cast<std::size_t>(yyleng), yylval);
<XUSER_MODE>\"[^"]*\"  return userWordToken(*yyextra, yytext, static_cast<std::size_t>(yyleng), yylval);
<XUSER_MODE>[ \t]{1,64}  /* skipped */
<XUSER_MODE>\n      {
  yyextra->reader->countLines(1);
  BEGIN(INITIAL);
}

%%

namespace {

// Hex digits, blanks, newline, ")" and everything else, for the vector loop.
enum CharClass : std::uint8_t { kOther, kHex, kBlank, kNewline, kClose };

struct CharClassTable {
  CharClass of[256];
  constexpr CharClassTable() : of() {
    for (int c = '0'; c <= '9'; ++c) of[c] = kHex;
    for (int c = 'A'; c <= 'F'; ++c) of[c] = kHex;
    for (int c = 'a'; c <= 'f'; ++c) of[c] = kHex;
    of[static_cast<unsigned char>(' ')] = kBlank;
    of[static_cast<unsigned char>('\t')] = kBlank;
    of[static_cast<unsigned char>('\r')] = kBlank;
    of[static_cast<unsigned char>('\n')] = kNewline;
    of[static_cast<unsigned char>(')')] = kClose;
  }
};

constexpr CharClassTable kCharClass;

CharClass classOf(char c) { return kCharClass.of[static_cast<unsigned char>(c)]; }

std::size_t readInput(std::FILE* input, char* buffer, std::size_t size) {
  for (;;) {
    errno = 0;
    const std::size_t count = std::fread(buffer, 1, size, input);
    if (count > 0 || !std::ferror(input)) return count;
    if (errno != EINTR) throw converter::svf::SvfInputError();
    std::clearerr(input);
  }
}

// The buffer layout RawInput relies on is flex 2.6.4's; the build checks the
// version when it is configured, this catches a scanner generated otherwise.
#if YY_FLEX_MAJOR_VERSION != 2 || YY_FLEX_MINOR_VERSION != 6 || YY_FLEX_SUBMINOR_VERSION != 4
#error "RawInput is written against flex 2.6.4's generated scanner"
#endif

// Direct access to flex's input buffer, for the text the scanner consumes
// itself (vector digits, comments, blanks). The text from position() to end()
// is unread input; end() holds flex's end-of-buffer NUL.
//
// It works on flex 2.6.4's internals: it restores the character flex parked
// in yy_hold_char, moves yy_c_buf_p, and refills through the generated
// yy_get_next_buffer(). So:
//  - use it only inside svfyylex(): in a rule's action or in the code at the
//    top of the rules, between two matches, where yy_c_buf_p is the first
//    unread character and yy_hold_char holds it; never from the parser or
//    from outside a scan;
//  - hand the position back with consumeTo() before the action returns or
//    the matcher runs again, and keep at most one RawInput alive at a time;
//  - the scanner must use neither yymore() nor REJECT nor yyless(), which
//    keep text behind yy_c_buf_p that RawInput does not know about.
// yytext and yyleng are stale once a RawInput has been made: the token's
// closing NUL is gone, and after a refill the text may have moved or been
// overwritten. An action takes what it needs from yytext first.
class RawInput {
 public:
  explicit RawInput(yyscan_t scanner) : yyg_(static_cast<struct yyguts_t*>(scanner)) {
    // flex parks a NUL after the last token; put the real character back.
    *yyg_->yy_c_buf_p = yyg_->yy_hold_char;
  }

  char* position() const { return yyg_->yy_c_buf_p; }
  char* end() const { return yyg_->yy_buffer_stack[yyg_->yy_buffer_stack_top]->yy_ch_buf + yyg_->yy_n_chars; }

  // Hands the position back to flex's matcher.
  void consumeTo(char* p) {
    yyg_->yy_c_buf_p = p;
    yyg_->yy_hold_char = *p;
  }

  // Called at end(): reads the next block of input into the buffer. Nothing of
  // the consumed text is kept, so the buffer never grows. Returns false at the
  // end of input; the position is then valid for flex to see the end too.
  bool refill() {
    struct yyguts_t* yyg = yyg_;
    yyg->yytext_ptr = yyg->yy_c_buf_p;
    ++yyg->yy_c_buf_p;
    if (yy_get_next_buffer(yyg) == EOB_ACT_CONTINUE_SCAN) {
      yyg->yy_c_buf_p = yyg->yytext_ptr;
      return true;
    }
    // At the end of input flex has restarted the buffer, empty.
    return false;
  }

 private:
  struct yyguts_t* yyg_;
};

// The digit count of the short vector (up to kInlineDigits digits, closed at
// once) that starts at `p`, when all of it is in the buffer; else 0.
std::size_t shortHexLength(const char* p, [[maybe_unused]] const char* end) {
  // Looks no further than a short vector can reach, so that a long one is
  // not scanned twice. flex's end-of-buffer NUL stops the walk at the end.
  std::size_t length = 0;
#if defined(QBX_HEX_SSE2)
  if (end - p >= 48) {
    // Three blocks of 16 reach past the longest short vector and its ")".
    for (int block = 0; block < 3; ++block, length += 16) {
      const unsigned digits = hex::hexDigitMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + length)));
      if (digits != 0xFFFFu) {
        length += static_cast<std::size_t>(__builtin_ctz(~digits));
        break;
      }
    }
  } else
#endif
  {
    while (length <= BitVector::kInlineDigits && classOf(p[length]) == kHex) ++length;
  }
  if (length == 0 || length > BitVector::kInlineDigits || p[length] != ')') return 0;
  return length;
}

// The short vector that starts at `p` (see shortHexLength) decoded into
// `vector`: the number of its digits, 0 when there is none.
std::size_t shortVectorInto(BitVector& vector, const char* p, [[maybe_unused]] const char* end) {
#if defined(QBX_HEX_SSE2)
  if (end - p >= 48) {
    // Found and decoded in one pass over the same sixteen-byte blocks.
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    const std::size_t count = hex::closedShortRun(p, low, high);
    if (count) vector.assignShortHex(count, low, high);
    return count;
  }
#endif
  const std::size_t count = shortHexLength(p, end);
  if (count) vector.assignShortHex(p, count);
  return count;
}

// The short vector that starts at `p` (see shortHexLength): a vector for the
// parser holding it, with the position after ")" in `after`; else null.
BitVector* shortVectorAt(ScanContext& context, char* p, const char* end, char*& after) {
  const std::size_t length = shortHexLength(p, end);
  if (length == 0) return nullptr;
  after = p + length + 1;
  return context.actions->adoptShortHex(p, length);
}

// After TDI, TDO, MASK or SMASK: when blanks, "(" and a short vector follow
// in the buffer, keyword and vector are one token, which spares the parser
// and the scanner the vector-mode round trip of most scans. Anything else
// (a longer vector, one across lines or blocks, a comment) takes the
// keyword's own token and the vector-mode path.
int optionToken(yyscan_t scanner, SVFYYSTYPE* value, int keyword, int withVector) {
  RawInput input(scanner);
  char* p = input.position();
  while (classOf(*p) == kBlank) ++p;
  char* after = nullptr;
  ScanContext& context = *svfyyget_extra(scanner);
  BitVector* vector = *p == '(' ? shortVectorAt(context, p + 1, input.end(), after) : nullptr;
  if (!vector) {
    if (*p == '(') context.longVectorAt = p + 1;
    input.consumeTo(input.position());
    return keyword;
  }
  input.consumeTo(after);
  value->vector = vector;
  return withVector;
}

using converter::svf::WholeOptionCommand;

char* blanksSkipped(char* p) {
  while (classOf(*p) == kBlank) ++p;
  return p;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The capital of a letter; clearing bit 5 makes no other byte a capital.
char capital(char c) { return static_cast<char>(c & ~0x20); }

// True when `c` would continue a word: a letter, digit or underscore after a
// keyword makes it part of a label.
bool continuesWord(char c) {
  return isDigit(c) || c == '_' || (capital(c) >= 'A' && capital(c) <= 'Z');
}

// True when `word` (in capitals) is written at `p`, in any case. The
// comparison stops at the first difference, so it reads no further than
// flex's end-of-buffer NUL.
bool lettersAt(const char* p, std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (capital(p[i]) != word[i]) return false;
  }
  return true;
}

// The keyword of a scan, header or trailer at `p` as a whole token, with `p`
// moved past it. All eight are a letter, I or D, R, and for the scans an
// optional P.
std::optional<OptionCommand> optionCommandAt(char*& p) {
  const char first = capital(p[0]);
  if ((first != 'S' && first != 'H' && first != 'T') || capital(p[2]) != 'R') return std::nullopt;
  const char reg = capital(p[1]);
  if (reg != 'I' && reg != 'D') return std::nullopt;
  const bool ir = reg == 'I';
  const bool paused = first == 'S' && capital(p[3]) == 'P';
  const std::size_t length = paused ? 4 : 3;
  if (continuesWord(p[length])) return std::nullopt;
  p += length;
  switch (first) {
    case 'S':
      if (ir) return paused ? OptionCommand::kSirp : OptionCommand::kSir;
      return paused ? OptionCommand::kSdrp : OptionCommand::kSdr;
    case 'H':
      return ir ? OptionCommand::kHir : OptionCommand::kHdr;
    default:
      return ir ? OptionCommand::kTir : OptionCommand::kTdr;
  }
}

// The option keyword at `p` as a whole token, with `p` moved past it.
std::optional<WholeOptionCommand::Option> optionAt(char*& p) {
  WholeOptionCommand::Option option;
  std::size_t length;
  if (lettersAt(p, "TD") && (capital(p[2]) == 'I' || capital(p[2]) == 'O')) {
    option = capital(p[2]) == 'I' ? WholeOptionCommand::kTdi : WholeOptionCommand::kTdo;
    length = 3;
  } else if (lettersAt(p, "MASK")) {
    option = WholeOptionCommand::kMask;
    length = 4;
  } else if (lettersAt(p, "SMASK")) {
    option = WholeOptionCommand::kSmask;
    length = 5;
  } else {
    return std::nullopt;
  }
  if (continuesWord(p[length])) return std::nullopt;
  p += length;
  return option;
}

// The length at `p` when the scanner's own rules read it as one integer from
// 1 to 2^32 - 1 (at most ten digits, not the start of a real number), with
// `p` moved past it; 0 for anything else.
std::uint32_t lengthAt(char*& p) {
  std::uint64_t value = 0;
  char* q = p;
  while (isDigit(*q) && q - p < 10) value = value * 10 + static_cast<std::uint64_t>(*q++ - '0');
  if (isDigit(*q) || *q == '.' || (*q & ~0x20) == 'E' || value > 0xFFFFFFFFu) return 0;
  p = q;
  return static_cast<std::uint32_t>(value);
}

// The rest of a scan, header or trailer command after its keyword, when the
// buffer holds it on this line in its plain form: a length other than 0,
// options whose vectors are short, and ";". Fills `whole` and returns the
// position after ";"; null for any other text, which is then read token by
// token (and reported there when it is wrong).
char* wholeCommandAt(WholeOptionCommand& whole, char* p, const char* end) {
  p = blanksSkipped(p);
  const std::uint32_t length = lengthAt(p);
  if (length == 0) return nullptr;
  whole.length = static_cast<std::int32_t>(length);
  whole.given = {};
  // The last vector of each kind counts, as when the grammar collects them.
  for (p = blanksSkipped(p); *p != ';'; p = blanksSkipped(p)) {
    const std::optional<WholeOptionCommand::Option> option = optionAt(p);
    if (!option) return nullptr;
    p = blanksSkipped(p);
    const std::size_t count = *p == '(' ? shortVectorInto(whole.vectors[*option], p + 1, end) : 0;
    if (count == 0) return nullptr;
    whole.given[*option] = true;
    p += count + 2;
  }
  return p + 1;
}

// Blanks, newlines (counted) and comments from `p` on: the position after
// them, at most the end of the buffer, which flex then refills.
char* spaceSkipped(RawInput& input, char* p, converter::svf::SvfReader& reader) {
  std::int32_t newlines = 0;
  for (;;) {
    p = blanksSkipped(p);
    if (*p == '\n') {
      ++p;
      ++newlines;
    } else if (*p == '!' || (*p == '/' && p[1] == '/')) {
      p = commentSkipped(input, p);
    } else {
      break;
    }
  }
  reader.countLines(newlines);
  return p;
}

// Blanks, newlines and comments from the scanner's position on, then the
// command that wholeCommandAt() finds, into context.whole: true when there is
// one; else false, with only what came before the next token consumed.
bool readWholeCommand(yyscan_t scanner, ScanContext& context) {
  RawInput input(scanner);
  char* p = spaceSkipped(input, input.position(), *context.reader);
  char* after = p;
  const std::optional<OptionCommand> command = optionCommandAt(after);
  after = command ? wholeCommandAt(context.whole, after, input.end()) : nullptr;
  input.consumeTo(after ? after : p);
  if (!after) return false;
  context.whole.command = *command;
  return true;
}

// Before the matcher looks for the next token in INITIAL: a command read
// whole is the token WHOLE_OPTION_COMMAND. Between commands (see
// SvfActions::commandCompleted()) such commands are completed here instead,
// one after the other, and only a failed one reaches the parser, as
// WHOLE_COMMAND_FAILED. 0 when the next token is the matcher's.
int wholeCommandToken(yyscan_t scanner, SVFYYSTYPE* value) {
  ScanContext& context = *svfyyget_extra(scanner);
  const bool betweenCommands = context.actions->takeBetweenCommands();
  while (readWholeCommand(scanner, context)) {
    if (!betweenCommands) {
      value->whole = &context.whole;
      return WHOLE_OPTION_COMMAND;
    }
    if (!context.actions->completeWhole(context.whole)) return WHOLE_COMMAND_FAILED;
  }
  return 0;
}

// After "(" in vector mode: collects hex digits up to ")". Blanks and
// newlines are skipped; any other character (or the end of input) is
// consumed and makes the vector invalid.
int scanVector(yyscan_t scanner, SVFYYSTYPE* value) {
  ScanContext& context = *svfyyget_extra(scanner);
  HexDigitBuffer& digits = *context.digits;
  RawInput input(scanner);
  char* p = input.position();
  struct yyguts_t* yyg = static_cast<struct yyguts_t*>(scanner);
  {
    // Most vectors are a few digits closed at once, all in the buffer: they
    // are decoded where they lie, without the digit buffer.
    char* after = nullptr;
    BitVector* vector = p != context.longVectorAt ? shortVectorAt(context, p, input.end(), after) : nullptr;
    context.longVectorAt = nullptr;
    if (vector) {
      input.consumeTo(after);
      BEGIN(INITIAL);
      value->vector = vector;
      return VAL_VECTOR;
    }
  }
  digits.start();
  std::uint64_t count = 0;
  std::int32_t newlines = 0;
  bool complete = false;
  for (;;) {
    switch (classOf(*p)) {
      case kHex: {
        // Decoded as found; digits beyond the longest vector are only counted.
        const char* run = p;
        p = const_cast<char*>(count < kMaxVectorDigits ? digits.appendRun(p, input.end(), kMaxVectorDigits - count)
                                                       : hex::runEnd(p + 1, input.end()));
        count += static_cast<std::uint64_t>(p - run);
        continue;
      }
      case kBlank:
        ++p;
        continue;
      case kNewline:
        ++p;
        ++newlines;
        continue;
      case kClose:
        ++p;
        complete = true;
        break;
      case kOther:
        if (p == input.end()) {
          input.consumeTo(p);
          if (input.refill()) {
            p = input.position();
            continue;
          }
          p = input.position();
          break;
        }
        ++p;  // a NUL byte or any other character: consumed, and the vector is invalid
        break;
    }
    break;
  }
  input.consumeTo(p);
  context.reader->countLines(newlines);
  BEGIN(INITIAL);
  if (!complete || count > kMaxVectorDigits) return INVALID_VECTOR;
  BitVector* vector = context.actions->adoptHexDigits(digits);
  if (!vector) return INVALID_VECTOR;
  value->vector = vector;
  return VAL_VECTOR;
}

// Skips blanks up to the next other character; flex's end-of-buffer NUL
// stops the loop, and the matcher then refills as it always does.
void skipBlanks(yyscan_t scanner) {
  RawInput input(scanner);
  char* p = input.position();
  while (classOf(*p) == kBlank) ++p;
  input.consumeTo(p);
}

// After "!" or "//" at `p`: the rest of the line, up to its newline (which
// is left to be counted), or the end of input.
char* commentSkipped(RawInput& input, char* p) {
  for (;;) {
    char* end = input.end();
    char* newline = static_cast<char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (newline) return newline;
    input.consumeTo(end);
    if (!input.refill()) return input.position();
    p = input.position();
  }
}

void skipComment(yyscan_t scanner) {
  RawInput input(scanner);
  input.consumeTo(commentSkipped(input, input.position()));
}

}  // namespace

// flex grows its buffer only while one token is longer than the buffer; past
// kMaxTokenBytes the input is refused instead.
void* svfyyrealloc(void* pointer, yy_size_t size, yyscan_t) {
  if (size > kMaxTokenBytes + 2) throw TokenTooLong{};
  return std::realloc(pointer, size);
}

namespace converter::svf {

bool parseSvf(std::FILE* input, SvfActions& actions, HexDigitBuffer& digits) {
  ScanContext context{&actions, &actions.reader(), &digits};
  yyscan_t scanner = nullptr;
  if (svfyylex_init_extra(&context, &scanner) != 0) throw std::bad_alloc();
  struct ScannerGuard {
    yyscan_t scanner;
    ~ScannerGuard() { svfyylex_destroy(scanner); }
  } guard{scanner};
  svfyyset_in(input, scanner);
  try {
    return svfyyparse(scanner, actions) == 0;
  } catch (const TokenTooLong&) {
    actions.report(messages::kMemoryExhausted);
    return false;
  }
}

}  // namespace converter::svf
