/*
 * Holds fixed message texts as inline constexpr C-string pointers, so every file that includes
 * this header shares one definition of each. The QBX writer passes its texts to
 * TapGeneratorException when a record's size check, a flush, a rewind or the header rewrite fails.
 */
#pragma once

// The generator's messages, word for word: those of QK502Generator and of the
// QBX writer. They stand apart so that the writer, and anyone who reports
// them, need not know the generator.

namespace converter::generator::messages {

inline constexpr const char* kNoBlock = "Execution block not established";
inline constexpr const char* kSetupRegisterFailed = "Setup register failed insertion";
inline constexpr const char* kBufferFailed = "Qbx buffer failed insertion";
inline constexpr const char* kVectorFailed = "Qbx vector failed insertion";
inline constexpr const char* kMacroFailed = "Qbx macro failed insertion";
inline constexpr const char* kUserExecFailed = "Qbx user exec failed insertion";
inline constexpr const char* kBlockAllocationFailed = "Failed to allocate new execution block";
inline constexpr const char* kCloseUnopened = "Attempted to close unopened execution block";
inline constexpr const char* kCloseWrong = "Attempted to close wrong execution block";
inline constexpr const char* kTagFailed = "Failed to tag execution block location";
inline constexpr const char* kSetuprFailed = "Qbx SETUPR register failed insertion";
inline constexpr const char* kIntCtrlFailed = "Qbx INTCTRL register failed insertion";

// These texts are the ones the QBX writer throws: each Write text names the kind of record whose
// bytes were being written.
inline constexpr const char* kReadBufferFailed = "Failed reading QbxBuffer from execution block";
inline constexpr const char* kWriteBufferFailed = "Failed writing qbx buffer";
inline constexpr const char* kReadUserExecFailed = "Failed reading QbxUserExec from execution block";
inline constexpr const char* kWriteUserExecFailed = "Failed writing qbx user exec";
inline constexpr const char* kReadMarkerFailed = "Failed reading QbxMarker from execution block";
inline constexpr const char* kReadRegisterFailed = "Failed reading QbxRegister from execution block";
inline constexpr const char* kWriteRegisterFailed = "Failed writing qbx register";
inline constexpr const char* kReadVectorFailed = "Failed reading QbxVector from execution block";
inline constexpr const char* kInvalidMacroSlot = "Invalid optimizer macro slot";
inline constexpr const char* kWriteMacroFailed = "Failed writing qbx macro";
inline constexpr const char* kWriteVectorFailed = "Failed writing qbx vector";
inline constexpr const char* kWriteStartFailed = "Failed writing qbx start register";
// Thrown by rewriteHeader() when the stream is failed after seeking back to offset 0.
inline constexpr const char* kRewindFailed = "Failed to rewind for header update";
// The writer's starting lastWrite_ text, which flushRecords() throws on a failed flush, and also
// what rewriteHeader() throws when the rewritten header does not flush.
inline constexpr const char* kWriteHeaderFailed = "Failed writing qbx header";

}  // namespace converter::generator::messages
