#include "workbench/scripting/conversion_script.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <wx/filename.h>

#include "workbench/scripting/data_files.h"
#include "workbench/scripting/regular_file.h"

namespace workbench::scripting {
namespace {

// Demo files, relative to the folder the workbench starts in. The two inputs
// may come from an installation's data folder instead; the output always
// goes below the folder the workbench starts in, where the user may write.
constexpr std::string_view kDemoConfig[] = {"ConfigFiles", "QKA502.cfg"};
constexpr std::string_view kDemoSvf[] = {"SVF_Demo_Files", "Interconnect.svf"};
constexpr std::string_view kDemoQbx[] = {"QBX_Demo_Files", "Interconnect.qbx"};
constexpr std::string_view kDefaultOptions = "-IUNK -FUNK";

std::string DemoName(const std::string_view (&parts)[2]) {
  std::string name(parts[0]);
  name += static_cast<char>(wxFILE_SEP_PATH);
  name += parts[1];
  return name;
}

// Only a to z change: the names may hold UTF-8 bytes, which must pass unchanged.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return UpperAscii(c); });
  return upper;
}

// The text a script is read from: a zero byte ends it, as in the C strings
// scripts were first read into.
std::string_view ScriptText(std::string_view content) { return content.substr(0, content.find('\0')); }

// Where the first word of text ends, or npos when there is no first word or
// it does not name the converter (a path to it, in any letter case, does).
std::size_t AfterProgramWord(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::string_view::npos;
  const std::size_t end = std::min(text.find(' ', start), text.size());
  if (UpperAscii(text.substr(start, end - start)).find("QBXCONV") == std::string::npos) {
    return std::string_view::npos;
  }
  return end;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

}  // namespace

std::string AbsoluteFileName(std::string_view name) {
  if (name.empty()) return std::string();
  const wxString wide = wxString::FromUTF8(name.data(), name.size());
  if (wide.empty()) {
    // Not UTF-8: the toolkit's strings cannot hold such a name, but the file
    // system can, so make it absolute byte for byte.
    std::filesystem::path path{std::string(name)};
    return path.is_absolute() ? path.string()
                              : std::filesystem::absolute(path).lexically_normal().string();
  }
  // Every normalisation but case folding: names keep their letters as typed.
  constexpr int kNormalise = wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE |
                             wxPATH_NORM_LONG | wxPATH_NORM_SHORTCUT;
  wxFileName file(wide);
  if (!file.IsAbsolute()) {
    file.Normalize(kNormalise | wxPATH_NORM_TILDE);
    // A "~user" that names nobody is dropped by the toolkit together with the
    // current folder, leaving a relative name that means something else in
    // every folder; such a name is kept as it is written, below this folder
    // (the "./" stops the toolkit from taking the "~" for a home again).
    if (!file.IsAbsolute()) {
      file.Assign("./" + wide);
      file.Normalize(kNormalise);
    }
  }
  return file.GetFullPath().utf8_string();
}

ConversionScript::ConversionScript() {
  SetConfigFile(DataFile(DemoName(kDemoConfig)));
  SetSvfFile(DataFile(DemoName(kDemoSvf)));
  SetQbxFile(DemoName(kDemoQbx));
  SetOptionsText(kDefaultOptions, 0);
}

ConversionScript::ConversionScript(std::string_view scriptFile) : scriptFile_(scriptFile) {
  const FileContent content = ReadRegularFile(scriptFile_, kMaximumScriptSize);
  if (content.check != FileCheck::kRegular || content.longer) return;
  ReadScript(content.bytes);
}

ConversionScript::ConversionScript(std::string_view scriptFile, std::string_view content)
    : scriptFile_(scriptFile) {
  ReadScript(content);
}

bool ConversionScript::IsScript(std::string_view content) {
  const bool text = std::none_of(content.begin(), content.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F;
  });
  return text && AfterProgramWord(content) != std::string_view::npos;
}

void ConversionScript::SetConfigFile(std::string_view name) { configFile_ = AbsoluteFileName(name); }
void ConversionScript::SetSvfFile(std::string_view name) { svfFile_ = AbsoluteFileName(name); }
void ConversionScript::SetQbxFile(std::string_view name) { qbxFile_ = AbsoluteFileName(name); }

void ConversionScript::SetOptionsText(std::string_view text, std::size_t position) {
  optionsText_ = UpperAscii(text.substr(std::min(position, text.size())));
  for (Parser parser : parsers_) (this->*parser)();
  ComposeOptions();
}

void ConversionScript::SetOptions(const ConversionOptions& record) {
  options_.loadOnTheFly = record.loadOnTheFly;
  options_.suppressFlags = record.suppressFlags;
  options_.byteOrderChoice = record.byteOrderChoice;
  options_.initialChoice.code = record.initialChoice.code;
  options_.finalChoice.code = record.finalChoice.code;
  options_.verify = record.verify;
  ComposeOptions();
}

void ConversionScript::ComposeOptions() {
  optionsText_.clear();
  for (Composer composer : composers_) optionsText_ += (this->*composer)();
}

std::string ConversionScript::ComposeSuppress() const {
  std::string text;
  if (options_.suppressFlags & kSuppressWarnings) text += "-QW ";
  if (options_.suppressFlags & kSuppressErrors) text += "-QE ";
  return text;
}

std::string ConversionScript::ComposeByteOrder() const {
  switch (options_.byteOrderChoice) {
    case kLittleEndian: return "-EL ";
    case kBigEndian: return "-EB ";
    default: return std::string();
  }
}

std::string ConversionScript::ComposeLoadOnTheFly() const {
  return options_.loadOnTheFly != 0 ? "-L " : std::string();
}

// A code outside the table cannot be written as a token; it is written as
// UNK, which is also what reading the text back gives.
std::string ConversionScript::ComposeInitialState() const {
  return "-I" + std::string(NameOfState(options_.initialChoice.code).value_or("UNK")) + " ";
}

std::string ConversionScript::ComposeFinalState() const {
  return "-F" + std::string(NameOfState(options_.finalChoice.code).value_or("UNK")) + " ";
}

std::string ConversionScript::ComposeVerify() const {
  return options_.verify != 0 ? "-V " : std::string();
}

bool ConversionScript::OptionsContain(std::string_view token) const {
  return optionsText_.find(token) != std::string::npos;
}

void ConversionScript::ParseSuppress() {
  options_.suppressFlags = (OptionsContain("-QW") ? kSuppressWarnings : 0) |
                           (OptionsContain("-QE") ? kSuppressErrors : 0);
}

void ConversionScript::ParseByteOrder() {
  // "-EB" wins only where it comes at or after the first "-EL".
  const std::size_t little = optionsText_.find("-EL");
  if (little != std::string::npos) {
    options_.byteOrderChoice =
        optionsText_.find("-EB", little) != std::string::npos ? kBigEndian : kLittleEndian;
  } else {
    options_.byteOrderChoice = OptionsContain("-EB") ? kBigEndian : kPlatformOrder;
  }
}

void ConversionScript::ParseLoadOnTheFly() { options_.loadOnTheFly = OptionsContain("-L") ? 1 : 0; }

void ConversionScript::ParseVerify() { options_.verify = OptionsContain("-V") ? 1 : 0; }

void ConversionScript::ParseInitialState() {
  options_.initialChoice = {0, ParseState("-I")};
}

void ConversionScript::ParseFinalState() {
  options_.finalChoice = {1, ParseState("-F")};
}

// Only the last "-I" (or "-F") counts; the state tokens are tried in table order from there on.
int ConversionScript::ParseState(std::string_view prefix) const {
  const std::size_t last = optionsText_.rfind(prefix);
  if (last == std::string::npos) return UNK;
  for (const StateName& state : kStateNames) {
    const std::string token = std::string(prefix) + std::string(state.name);
    if (optionsText_.find(token, last) != std::string::npos) return state.code;
  }
  return UNK;
}

void ConversionScript::ReadScript(std::string_view content) {
  const std::string_view text = ScriptText(content);
  const auto skip_blanks = [&text](std::size_t pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    return pos;
  };

  std::size_t pos = AfterProgramWord(text);
  if (pos == std::string_view::npos) return;

  using Setter = void (ConversionScript::*)(std::string_view);
  constexpr Setter kSetters[] = {&ConversionScript::SetConfigFile, &ConversionScript::SetSvfFile,
                                 &ConversionScript::SetQbxFile};
  for (Setter setter : kSetters) {
    pos = skip_blanks(pos);
    if (pos >= text.size()) return;
    std::size_t end;
    if (text[pos] == '"' || text[pos] == '\'') {
      ++pos;
      end = text.find_first_of("\"'", pos);
    } else {
      end = text.find(' ', pos);
    }
    end = std::min(end, text.size());
    (this->*setter)(text.substr(pos, end - pos));
    pos = skip_blanks(std::min(end + 1, text.size()));
  }
  SetOptionsText(text, pos);
}

std::string ConversionScript::CommandLine() const {
  std::string line(kProgramWord);
  line += ' ';
  for (const std::string* name : {&configFile_, &svfFile_, &qbxFile_}) {
    line += '"';
    line += *name;
    line += "\" ";
  }
  line += optionsText_;
  return line;
}

std::vector<std::string> ConversionScript::CommandArguments() const {
  std::vector<std::string> arguments{std::string(kProgramWord), configFile_, svfFile_, qbxFile_};
  std::istringstream tokens(optionsText_);
  for (std::string token; tokens >> token;) arguments.push_back(token);
  return arguments;
}

bool ConversionScript::SaveTo(std::string_view path) {
  if (!path.empty()) scriptFile_ = path;
  if (scriptFile_.empty()) return false;
  return WriteRegularFile(scriptFile_, CommandLine());
}

bool ConversionScript::SameContent(const ConversionScript& a, const ConversionScript& b) {
  return EqualIgnoringCase(a.configFile_, b.configFile_) &&
         EqualIgnoringCase(a.svfFile_, b.svfFile_) &&
         EqualIgnoringCase(a.qbxFile_, b.qbxFile_) &&
         EqualIgnoringCase(a.optionsText_, b.optionsText_);
}

}  // namespace workbench::scripting
