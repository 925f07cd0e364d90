// The shortcut instruction: a shell link written through COM, which the
// calling thread must have initialised.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "format/script_image.h"
#include "script/expand.h"
#include "script/ops_process.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "base/path_text.h"
#include "script/detail_log.h"

namespace kiln {

namespace {

constexpr int32_t kShortcutCreatedText = LanguageString(11);
constexpr int32_t kShortcutFailedText = LanguageString(15);
constexpr int kWidePathSize = 1024;

wchar_t WideLinkPath[kWidePathSize];

// Fills the link and saves it at `path`; only the target and the save
// decide the result.
HRESULT WriteLink(IShellLinkA* link, IPersistFile* file, const char* path, const char* target,
                  const char* arguments, const char* icon, const char* description, uint32_t word) {
  HRESULT result = link->SetPath(target);
  link->SetWorkingDirectory(Variables[VAR_OUTPUT_DIR]);
  int showCommand = int((word >> 8) & 0xFF);
  if (showCommand != 0) link->SetShowCmd(showCommand);
  link->SetHotkey(WORD(word >> 16));
  if (*icon) link->SetIconLocation(icon, int(word & 0xFF));
  link->SetArguments(arguments);
  link->SetDescription(description);
  if (FAILED(result)) return result;
  if (!MultiByteToWideChar(CP_ACP, 0, path, -1, WideLinkPath, kWidePathSize)) return E_FAIL;
  return file->Save(WideLinkPath, TRUE);
}

}  // namespace

// OP_CREATE_SHORTCUT: shortcut path p0 to target path p1 (text p1 when the
// cleaned target is not absolute, so addresses keep their slashes), with
// arguments text p2, icon path p3, shortcut word raw p4 (icon index, show
// command, hotkey) and description text p5; VAR_OUTPUT_DIR is the working
// directory. The shortcut's directory must exist.
int32_t OpCreateShortcut(Operation& op) {
  const char* path = op.Path(0);
  const char* target = op.Path(1);
  if (!IsAbsolutePath(target)) target = op.Text(1);
  const char* arguments = op.Text(2);
  const char* icon = op.Path(3);
  const char* description = op.Text(5);
  uint32_t word = uint32_t(op.Raw(4));

  IShellLinkA* link = nullptr;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                    reinterpret_cast<void**>(&link));
  if (SUCCEEDED(result)) {
    IPersistFile* file = nullptr;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) {
      result = WriteLink(link, file, path, target, arguments, icon, description, word);
      file->Release();
    }
    link->Release();
  }
  if (SUCCEEDED(result)) {
    LogDetail(path, kShortcutCreatedText);
  } else {
    op.failed = 1;
    LogDetail(path, kShortcutFailedText);
  }
  return 0;
}

}  // namespace kiln
