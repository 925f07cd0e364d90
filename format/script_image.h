// The script image: the first record of the decoded stream.
//
//   +0    ScriptHeader (300 bytes): flags, the block table, global settings
//   ...   eight blocks anywhere in the image, located by the block table:
//         0 pages (64-byte PageRecord), 1 sections (8216-byte SectionRecord),
//         2 code (28-byte Instruction), 3 strings (encoded, by byte offset),
//         4 languages (languageTableSize bytes each), 5 control colours
//         (24-byte ControlColors, by byte offset), 6 one LOGFONTA (60 bytes),
//         7 file data (its offset is replaced by the stream position of the
//         records that follow the image)
//
// All values little-endian; records packed. The image keeps its 32-bit
// offsets: addresses are computed from them at run time and kept apart.
#ifndef KILN_FORMAT_SCRIPT_IMAGE_H
#define KILN_FORMAT_SCRIPT_IMAGE_H

#include <stddef.h>
#include <stdint.h>

namespace kiln {

enum BlockIndex : int {
  BLOCK_PAGES = 0,
  BLOCK_SECTIONS = 1,
  BLOCK_CODE = 2,
  BLOCK_STRINGS = 3,
  BLOCK_LANGUAGES = 4,
  BLOCK_COLORS = 5,
  BLOCK_BACKGROUND_FONT = 6,
  BLOCK_DATA = 7,
  BLOCK_COUNT = 8,
};

// ScriptHeader.flags
enum : uint32_t {
  HF_DETAILS_SHOWN = 0x1,
  HF_DETAILS_NEVER = 0x2,
  HF_COLORED_PROGRESS = 0x4,
  HF_AUTO_CLOSE = 0x20,
  HF_NO_ROOT_DIR = 0x80,
  HF_TREE_CUSTOM_ONLY = 0x100,
  HF_TREE_READ_ONLY = 0x200,
};

// Callback slots of ScriptHeader.callbacks.
enum CallbackSlot : int {
  CB_INIT = 0,
  CB_SUCCESS = 1,
  CB_FAILURE = 2,
  CB_CANCEL = 3,
  CB_GUI_INIT = 4,
  CB_GUI_END = 5,
  CB_HOVER = 6,
  CB_VERIFY_DIR = 7,
  CB_SELECTION_CHANGE = 8,
  CB_REBOOT_FAILED = 9,
  CB_COUNT = 10,
};

constexpr int kInstallTypeCount = 33;  // 0..31 ordinary, 32 the custom type
constexpr int kCustomInstallType = 32;

#pragma pack(push, 1)
struct BlockRef {
  uint32_t offset;
  uint32_t count;
};

struct ScriptHeader {
  uint32_t flags;
  BlockRef blocks[BLOCK_COUNT];
  uint32_t installDirRegRoot;
  uint32_t installDirRegKey;    // raw byte offset into BLOCK_STRINGS
  uint32_t installDirRegValue;  // raw byte offset into BLOCK_STRINGS
  uint32_t backgroundTopColor;  // 0xFFFFFFFF: no background window
  uint32_t backgroundBottomColor;
  uint32_t backgroundTextColor;  // 0xFFFFFFFF: no caption
  int32_t listBackColor;
  int32_t listTextColor;
  uint32_t languageTableSize;
  int32_t licenseBackColor;
  int32_t callbacks[CB_COUNT];                  // code indices; negative = empty
  int32_t installTypeNames[kInstallTypeCount];  // string references
  int32_t defaultInstallDir;
  int32_t installDirSuffix;
  int32_t uninstallerCopyName;
  int32_t uninstallerCopyCommand;
  int32_t renameFilePath;
};
#pragma pack(pop)

static_assert(sizeof(BlockRef) == 8, "BlockRef is 8 bytes");
static_assert(sizeof(ScriptHeader) == 300, "ScriptHeader is 300 bytes");
static_assert(offsetof(ScriptHeader, blocks) == 4, "blocks at 4");
static_assert(offsetof(ScriptHeader, installDirRegRoot) == 68, "at 68");
static_assert(offsetof(ScriptHeader, installDirRegKey) == 72, "at 72");
static_assert(offsetof(ScriptHeader, installDirRegValue) == 76, "at 76");
static_assert(offsetof(ScriptHeader, backgroundTopColor) == 80, "at 80");
static_assert(offsetof(ScriptHeader, backgroundBottomColor) == 84, "at 84");
static_assert(offsetof(ScriptHeader, backgroundTextColor) == 88, "at 88");
static_assert(offsetof(ScriptHeader, listBackColor) == 92, "at 92");
static_assert(offsetof(ScriptHeader, listTextColor) == 96, "at 96");
static_assert(offsetof(ScriptHeader, languageTableSize) == 100, "at 100");
static_assert(offsetof(ScriptHeader, licenseBackColor) == 104, "at 104");
static_assert(offsetof(ScriptHeader, callbacks) == 108, "at 108");
static_assert(offsetof(ScriptHeader, installTypeNames) == 148, "at 148");
static_assert(offsetof(ScriptHeader, defaultInstallDir) == 280, "at 280");
static_assert(offsetof(ScriptHeader, installDirSuffix) == 284, "at 284");
static_assert(offsetof(ScriptHeader, uninstallerCopyName) == 288, "at 288");
static_assert(offsetof(ScriptHeader, uninstallerCopyCommand) == 292, "292");
static_assert(offsetof(ScriptHeader, renameFilePath) == 296, "at 296");

// PageRecord.kind
enum PageKind : int32_t {
  PAGE_LICENSE = 0,
  PAGE_COMPONENTS = 1,
  PAGE_DIRECTORY = 2,
  PAGE_INSTFILES = 3,
  PAGE_CONFIRM = 4,
  PAGE_CUSTOM = 5,
};

// PageRecord.flags
enum : uint32_t {
  PF_ACCEPTED = 0x1,
  PF_NEXT_ENABLED = 0x2,
  PF_CANCEL_ENABLED = 0x4,
  PF_BACK_VISIBLE = 0x8,
  PF_ACCEPT_CONTROL = 0x20,
  PF_BACK_ENABLED = 0x100,
  PF_NO_DIR_CHECK = 0x400,
};

#pragma pack(push, 1)
struct PageRecord {
  int32_t dialogId;  // 0 = skipped after preCode; negative = no dialog
  int32_t kind;
  int32_t preCode;
  int32_t showCode;
  int32_t leaveCode;
  uint32_t flags;
  int32_t caption;
  int32_t backText;
  int32_t nextText;
  int32_t clickText;
  int32_t cancelText;
  int32_t pageText;
  int32_t params[4];
};
#pragma pack(pop)

static_assert(sizeof(PageRecord) == 64, "PageRecord is 64 bytes");
static_assert(offsetof(PageRecord, flags) == 20, "flags at 20");
static_assert(offsetof(PageRecord, pageText) == 44, "pageText at 44");
static_assert(offsetof(PageRecord, params) == 48, "params at 48");

// SectionRecord.flags
enum : uint32_t {
  SF_SELECTED = 0x1,
  SF_GROUP_START = 0x2,
  SF_GROUP_END = 0x4,
  SF_BOLD = 0x8,
  SF_READ_ONLY = 0x10,
  SF_EXPANDED = 0x20,
  SF_PARTIAL = 0x40,
  SF_TOGGLE_ALL = 0x80,
  SF_NAME_CHANGED = 0x100,
};

constexpr int kTextSize = 8192;  // every text buffer, variable and name

#pragma pack(push, 1)
struct SectionRecord {
  int32_t nameRef;           // field 0
  uint32_t installTypes;     // field 1
  uint32_t flags;            // field 2
  int32_t codeStart;         // field 3
  int32_t instructionCount;  // field 4
  int32_t sizeKb;            // field 5
  char name[kTextSize];
};

struct Instruction {
  int32_t opcode;
  int32_t p[6];
};

// Followed by stringOffsets[(languageTableSize - 10) / 4].
struct LanguageTable {
  uint16_t languageId;
  int32_t dialogOffset;
  int32_t rightToLeft;
};

// Colours a script attaches to a control, addressed by byte offset in the
// colours block. `brush` is written at run time; the stored image holds 0.
// A brush handle does not fit 32 bits on every target, so a 64-bit runtime
// keeps the brushes in a table of its own keyed by the record (a 32-bit one
// uses the word itself).
struct ControlColors {
  uint32_t textColor;
  uint32_t backColor;
  uint32_t brushStyle;
  uint32_t brush;
  uint32_t backMode;
  uint32_t flags;  // CC_*; only the low byte is read
};
#pragma pack(pop)

static_assert(sizeof(SectionRecord) == 8216, "SectionRecord is 8216 bytes");
static_assert(offsetof(SectionRecord, name) == 24, "name at 24");
static_assert(sizeof(Instruction) == 28, "Instruction is 28 bytes");
static_assert(sizeof(LanguageTable) == 10, "LanguageTable head is 10 bytes");
static_assert(offsetof(LanguageTable, dialogOffset) == 2, "at 2");
static_assert(offsetof(LanguageTable, rightToLeft) == 6, "at 6");
static_assert(sizeof(ControlColors) == 24, "ControlColors is 24 bytes");
static_assert(offsetof(ControlColors, backColor) == 4, "backColor at 4");
static_assert(offsetof(ControlColors, brushStyle) == 8, "brushStyle at 8");
static_assert(offsetof(ControlColors, brush) == 12, "brush at 12");
static_assert(offsetof(ControlColors, backMode) == 16, "backMode at 16");
static_assert(offsetof(ControlColors, flags) == 20, "flags at 20");

constexpr uint32_t kLanguageTableHeadSize = 10;
constexpr uint32_t kLogFontSize = 60;  // LOGFONTA of BLOCK_BACKGROUND_FONT

// ControlColors.flags
enum : uint32_t {
  CC_TEXT = 1,           // set the text colour
  CC_TEXT_SYSCOLOR = 2,  // textColor is a COLOR_* index
  CC_BACK = 4,           // set the text background colour
  CC_BACK_SYSCOLOR = 8,  // backColor is a COLOR_* index
  CC_BRUSH = 16,         // a new background brush on every colour message
};

// RuntimeFlags: 16 signed 32-bit words shared with scripts and plug-ins.
enum RuntimeFlagWord : int {
  RF_AUTO_CLOSE = 0,
  RF_ALL_USERS = 1,
  RF_ERROR_COUNT = 2,
  RF_ABORTED = 3,
  RF_REBOOT_NEEDED = 4,
  RF_REBOOT_AT_EXIT = 5,
  RF_RESERVED_6 = 6,
  RF_VERSION_WORD = 7,
  RF_SILENT = 8,
  RF_INSTALL_DIR_ERROR = 9,
  RF_RIGHT_TO_LEFT = 10,
  RF_EXIT_CODE = 11,
  RF_REGISTRY_VIEW = 12,
  RF_DETAIL_LOG_MODE = 13,
  RF_OLE_STATUS = 14,
  RF_RESERVED_15 = 15,
  RF_WORD_COUNT = 16,
};

// RuntimeFlags detailLogMode bits.
enum : int32_t {
  DETAIL_REPLACE_LAST = 0x1,
  DETAIL_NO_LIST = 0x2,
  DETAIL_NO_STATUS = 0x4,  // the status text is left alone
};

constexpr int32_t kVersionWordValue = 0x10000;

// Variables: 40 texts of kTextSize bytes.
enum VariableIndex : int {
  VAR_COMMAND_LINE = 20,
  VAR_INSTALL_DIR = 21,
  VAR_OUTPUT_DIR = 22,
  VAR_EXE_DIR = 23,
  VAR_LANGUAGE = 24,
  VAR_TEMP = 25,
  VAR_PLUGINS_DIR = 26,
  VAR_EXE_PATH = 27,
  VAR_EXE_FILE = 28,
  VAR_PARENT_WINDOW = 29,
  VAR_CLICK_TEXT = 30,
  VAR_COUNT = 40,
};

// Code bytes of encoded strings; bytes 1..251 stand for themselves.
enum : uint8_t {
  STR_ESCAPE = 252,    // + 1 byte taken literally
  STR_VARIABLE = 253,  // + 2 bytes, 7 bits each, low first
  STR_FOLDER = 254,    // + 2 bytes used whole
  STR_LANGUAGE = 255,  // + 2 bytes, 7 bits each, low first
};

// Folder-code b1 values with a fixed meaning (others are CSIDLs).
enum : uint8_t {
  FOLDER_WINDOWS_DIR = 0x24,
  FOLDER_SYSTEM_DIR = 0x25,
  FOLDER_REGISTRY_BIT = 0x80,     // b1 & 0x3F: value-name offset
  FOLDER_REGISTRY_64_BIT = 0x40,  // read from the 64-bit registry view
  FOLDER_QUICK_LAUNCH = 0x1A,     // b2 value that appends the suffix
};

// The result by which code reports an abort.
constexpr int32_t CODE_ABORT = 0x7FFFFFFF;

// p0 of every genuine reboot instruction: "KILN" read as a little-endian u32.
constexpr uint32_t kRebootGuard = 0x4E4C494B;

}  // namespace kiln

#endif
