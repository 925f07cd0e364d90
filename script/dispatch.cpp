// ExecuteInstruction and the table of operations, indexed by opcode - 1.
// The table is generated from format/opcodes.def; every number is listed
// below with the operation that runs it (on Windows, one missing does not
// compile).
#include <string.h>

#include "format/opcodes.h"
#include "script/code_runner.h"
#include "script/expand.h"
#include "script/operation.h"
#include "script/ops_file_handles.h"
#include "script/ops_files.h"
#include "script/ops_plugin.h"
#include "script/ops_process.h"
#include "script/ops_registry.h"
#include "script/ops_sections.h"
#include "script/ops_uninstaller.h"
#include "script/ops_window.h"
#include "script/runner_system.h"
#include "script/runtime_state.h"
#include "script/script_image.h"

namespace kiln {

namespace {

#ifdef _WIN32
template <int32_t Opcode>
constexpr OperationFunction kOperation = nullptr;  // each one is listed below
#else
// The native build lists no Win32 instruction: those numbers have no effect.
template <int32_t Opcode>
constexpr OperationFunction kOperation = NoEffect;
#endif

// variable p0 = RuntimeFlags word p1, in decimal
template <>
constexpr OperationFunction kOperation<OP_GET_FLAG> = OpGetFlag;
// variable p0 = the length of text p1, in decimal
template <>
constexpr OperationFunction kOperation<OP_STRLEN> = OpStrlen;
// variable p0 = the part of text p1 of length p2 from character p3
template <>
constexpr OperationFunction kOperation<OP_ASSIGN_STRING> = OpAssignString;
// jump to p2 when texts p0 and p1 are equal (case ignored unless p4), else to p3
template <>
constexpr OperationFunction kOperation<OP_STRCMP> = OpStrcmp;
// variable p0 = text p1 with its environment variables expanded
template <>
constexpr OperationFunction kOperation<OP_EXPAND_ENV> = OpExpandEnv;
// jump to p2, p3 or p4 as integer p0 is equal to, below or above integer p1
template <>
constexpr OperationFunction kOperation<OP_INT_COMPARE> = OpIntCompare;
// variable p0 = integer p1 (operation p3) integer p2
template <>
constexpr OperationFunction kOperation<OP_INT_OP> = OpIntOp;
// variable p0 = integer p2 formatted by the one conversion of text p1
template <>
constexpr OperationFunction kOperation<OP_INT_FORMAT> = OpIntFormat;
// push text p0, pop into variable p0 (p1), or swap the top with entry p2
template <>
constexpr OperationFunction kOperation<OP_STACK> = OpStack;
// only ends RunCode, which never dispatches it
template <>
constexpr OperationFunction kOperation<OP_RETURN> = NoEffect;
// jump to p0
template <>
constexpr OperationFunction kOperation<OP_JUMP> = OpJump;
// log text p0, then abort
template <>
constexpr OperationFunction kOperation<OP_ABORT> = OpAbort;
// ask the wizard to quit, then abort
template <>
constexpr OperationFunction kOperation<OP_QUIT> = OpQuit;
// run the code at target p0; abort when it aborts
template <>
constexpr OperationFunction kOperation<OP_CALL> = OpCall;
// log text p0
template <>
constexpr OperationFunction kOperation<OP_LOG_TEXT> = OpLogText;
// sleep integer p0 milliseconds, at least 1
template <>
constexpr OperationFunction kOperation<OP_SLEEP> = OpSleep;
// RuntimeFlags word p0 = integer p1, keeping the old value; restore it with p2
template <>
constexpr OperationFunction kOperation<OP_SET_FLAG> = OpSetFlag;
// jump to p0 when RuntimeFlags word p2 is set, else to p1; the word keeps mask p3
template <>
constexpr OperationFunction kOperation<OP_IF_FLAG> = OpIfFlag;
// close the file handle variable p0 holds
template <>
constexpr OperationFunction kOperation<OP_FILE_CLOSE> = OpFileClose;
// variable p0 = the handle of path p3 opened with access p1, disposition p2
template <>
constexpr OperationFunction kOperation<OP_FILE_OPEN> = OpFileOpen;
// write text p1 (p2 = 0) or the byte of integer p1 to the file in variable p0
template <>
constexpr OperationFunction kOperation<OP_FILE_WRITE> = OpFileWrite;
// variable p1 = a line of at most p2 bytes (p3 = 0) or a byte from file p0
template <>
constexpr OperationFunction kOperation<OP_FILE_READ> = OpFileRead;
// move file p0 by p2 from p3; variable p1 (unless negative) = the position
template <>
constexpr OperationFunction kOperation<OP_FILE_SEEK> = OpFileSeek;
// close the find handle variable p0 holds
template <>
constexpr OperationFunction kOperation<OP_FIND_CLOSE> = OpFindClose;
// variable p0 = the next name of the find handle in variable p1
template <>
constexpr OperationFunction kOperation<OP_FIND_NEXT> = OpFindNext;
// variable p1 = a find handle for pattern p2, variable p0 = its first name
template <>
constexpr OperationFunction kOperation<OP_FIND_FIRST> = OpFindFirst;
#ifdef _WIN32
// The file instructions work on the Win32 file system only; a native
// build leaves their numbers without effect.
// move path p0 to path p1, or at the next reboot when p2 allows
template <>
constexpr OperationFunction kOperation<OP_RENAME> = OpRename;
// variable p1 = the full (p2 != 0) or short path of text p0
template <>
constexpr OperationFunction kOperation<OP_GET_FULL_PATH> = OpGetFullPath;
// variable p0 = where the system's search order finds path p1
template <>
constexpr OperationFunction kOperation<OP_SEARCH_PATH> = OpSearchPath;
// variable p0 = a new temporary file in directory p1
template <>
constexpr OperationFunction kOperation<OP_GET_TEMP_FILE_NAME> = OpGetTempFileName;
// record p2 into file p1 under overwrite mode p0, with stored time p3, p4
template <>
constexpr OperationFunction kOperation<OP_EXTRACT_FILE> = OpExtractFile;
// delete the files text p0 names or matches, DeletePath flags p1
template <>
constexpr OperationFunction kOperation<OP_DELETE_FILE> = OpDeleteFile;
// remove directory p0, DeletePath flags p1
template <>
constexpr OperationFunction kOperation<OP_REMOVE_DIR> = OpRemoveDir;
// set the attributes of path p0 to p1
template <>
constexpr OperationFunction kOperation<OP_SET_FILE_ATTRIBUTES> = OpSetFileAttributes;
// create directory p0 level by level; p1 makes it the output directory
template <>
constexpr OperationFunction kOperation<OP_CREATE_DIR> = OpCreateDir;
// jump to p1 when text p0 matches a file or directory, else to p2
template <>
constexpr OperationFunction kOperation<OP_IF_FILE_EXISTS> = OpIfFileExists;
// variables p0 and p1 = the high and low words of text p2's last-write time
template <>
constexpr OperationFunction kOperation<OP_GET_FILE_TIME> = OpGetFileTime;
// variables p0 and p1 = the high and low halves of path p2's file version
template <>
constexpr OperationFunction kOperation<OP_GET_FILE_VERSION> = OpGetFileVersion;
// copy text p0 to text p1 with the shell, flags p2, title p3
template <>
constexpr OperationFunction kOperation<OP_COPY_FILES> = OpCopyFiles;
// open text p1 through the shell with verb p0, parameters p2, show command p3
template <>
constexpr OperationFunction kOperation<OP_SHELL_EXECUTE> = OpShellExecute;
// run command line p0; with p2 wait and put the exit code in variable p1
template <>
constexpr OperationFunction kOperation<OP_EXEC> = OpExec;
// shortcut p0 to target p1 with arguments p2, icon p3, word p4, description p5
template <>
constexpr OperationFunction kOperation<OP_CREATE_SHORTCUT> = OpCreateShortcut;
// call function p1 of DLL p0 as a plug-in (p2 = 0) or directly; p3 keeps it, p4 reuses it
template <>
constexpr OperationFunction kOperation<OP_CALL_DLL> = OpCallDll;
// file p0 (p3 when relative) = own stub patched by record p1 of p2 bytes + the next record
template <>
constexpr OperationFunction kOperation<OP_WRITE_UNINSTALLER> = OpWriteUninstaller;
#endif
#ifdef _WIN32
// The registry and INI instructions need the Win32 registry and profile
// functions; a native build leaves their numbers without effect.
// entry p1 of section p0 in INI file p3 = text p2 (p4); null parts delete
template <>
constexpr OperationFunction kOperation<OP_WRITE_INI> = OpWriteIni;
// variable p0 = entry p2 of section p1 in INI file p3
template <>
constexpr OperationFunction kOperation<OP_READ_INI> = OpReadIni;
// delete value p3 (p4 = 0) or key p2 of root p1, only a leaf when p4 & 2
template <>
constexpr OperationFunction kOperation<OP_DELETE_REG> = OpDeleteReg;
// value p2 of key p1 under root p0 = data p3 of kind p4, type p5
template <>
constexpr OperationFunction kOperation<OP_WRITE_REG> = OpWriteReg;
// variable p0 = value p3 of key p2 under root p1; p4 = 1 expects a number
template <>
constexpr OperationFunction kOperation<OP_READ_REG> = OpReadReg;
// variable p0 = the name of value (p4 = 0) or subkey number p3 of key p2
template <>
constexpr OperationFunction kOperation<OP_ENUM_REG> = OpEnumReg;
#endif
// show text p1 with style p0; answer p2 jumps to p3, answer p4 to p5
template <>
constexpr OperationFunction kOperation<OP_MESSAGE_BOX> = OpMessageBox;
#ifdef _WIN32
// The window instructions need windows; a native build leaves their
// numbers without effect.
// variable p0 (unless negative) = the window after p4 among p3's children, class p1, title p2
template <>
constexpr OperationFunction kOperation<OP_FIND_WINDOW> = OpFindWindow;
// variable p0 (unless negative) = message p2 (p3, p4) sent to window p1, time-out p5 >> 2
template <>
constexpr OperationFunction kOperation<OP_SEND_MESSAGE> = OpSendMessage;
// jump to p1 when p0 is a window, else to p2
template <>
constexpr OperationFunction kOperation<OP_IS_WINDOW> = OpIsWindow;
// variable p0 = control p2 of dialog p1
template <>
constexpr OperationFunction kOperation<OP_GET_DLG_ITEM> = OpGetDlgItem;
// attach the colour record at offset p1 of the colours block to window p0
template <>
constexpr OperationFunction kOperation<OP_SET_CTL_COLORS> = OpSetCtlColors;
// bitmap file p0 into control p1 of the frame, scaled to it when p2 is 1
template <>
constexpr OperationFunction kOperation<OP_SET_IMAGE> = OpSetImage;
// variable p0 = a font of face p1, p2 points, weight p3, style bits p4
template <>
constexpr OperationFunction kOperation<OP_CREATE_FONT> = OpCreateFont;
// show (p3 = 0) or enable window p0 with value p1
template <>
constexpr OperationFunction kOperation<OP_SHOW_WINDOW> = OpShowWindow;
// the wizard frame to the foreground
template <>
constexpr OperationFunction kOperation<OP_BRING_TO_FRONT> = OpBringToFront;
// show command p0 to the detail list, p1 to the details button
template <>
constexpr OperationFunction kOperation<OP_SHOW_DETAILS> = OpShowDetails;
// the frame's redrawing off (p0 = 0) or on again
template <>
constexpr OperationFunction kOperation<OP_LOCK_WINDOW> = OpLockWindow;
#endif
// reboot at exit when p0 is the guard; otherwise the script is damaged: abort
template <>
constexpr OperationFunction kOperation<OP_REBOOT> = OpReboot;
// variable p1 = field p2 of section p0 (p2 >= 0), or field -p2-1 of it = p1
template <>
constexpr OperationFunction kOperation<OP_SECTION_SET> = OpSectionSet;
// install type p0: apply it or detect the selection's (p3), or its name
template <>
constexpr OperationFunction kOperation<OP_INSTALL_TYPE> = OpInstallType;
// no effect
template <>
constexpr OperationFunction kOperation<OP_RESERVED_65> = NoEffect;
// no effect
template <>
constexpr OperationFunction kOperation<OP_RESERVED_66> = NoEffect;

constexpr int32_t kListedNumbers[] = {
#define KILN_OP(number, name, ...) number,
#include "format/opcodes.def"
#undef KILN_OP
};

constexpr bool ListedInOrder() {
  for (int32_t i = 0; i < kOpcodeCount; ++i) {
    if (kListedNumbers[i] != i + 1) return false;
  }
  return true;
}

static_assert(sizeof kListedNumbers / sizeof kListedNumbers[0] == kOpcodeCount,
              "opcodes.def lists every operation once");
static_assert(ListedInOrder(), "opcodes.def lists the operations in number order");

constexpr OperationFunction kOperations[kOpcodeCount] = {
#define KILN_OP(number, name, ...) kOperation<name>,
#include "format/opcodes.def"
#undef KILN_OP
};

#ifdef _WIN32
constexpr bool EveryOperationRuns() {
  for (OperationFunction operation : kOperations) {
    if (!operation) return false;
  }
  return true;
}

static_assert(EveryOperationRuns(), "every operation in opcodes.def has its function");
#endif

}  // namespace

int32_t AbortDamagedScript() {
  System.showMessage(ExpandString(nullptr, LanguageString(23)), kFatalMessageStyle);
  return CODE_ABORT;
}

int32_t NoEffect(Operation&) { return 0; }

char* OutputVariable(Operation& op, int k) {
  uint32_t index = uint32_t(op.Raw(k));
  if (index < uint32_t(VAR_COUNT)) return Variables[index];
  op.failed = 1;
  return nullptr;
}

int32_t* FlagWord(Operation& op, int k) {
  uint32_t word = uint32_t(op.Raw(k));
  if (word < uint32_t(RF_WORD_COUNT)) return &RuntimeFlags[word];
  op.failed = 1;
  return nullptr;
}

int32_t ExecuteInstruction(const Instruction& instruction) {
  Operation op;
  memcpy(&op.instruction, &instruction, sizeof op.instruction);
  op.failed = 0;
  // Numbers outside the table take the normal end with nothing failed.
  uint32_t entry = uint32_t(op.instruction.opcode) - 1;
  int32_t result = entry < uint32_t(kOpcodeCount) ? kOperations[entry](op) : 0;
  if (result == 0) AddToFlag(RF_ERROR_COUNT, op.failed);
  return result;
}

}  // namespace kiln
