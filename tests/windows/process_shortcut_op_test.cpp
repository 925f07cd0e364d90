// OP_CREATE_SHORTCUT against real shortcut files: what it writes is read
// back through the shell-link object, and the detail line names the
// shortcut with language string 11 (saved) or 15 (failed).
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "format/opcodes.h"
#include "script/code_runner.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "tests/native/detail_capture.h"
#include "tests/native/script_test_image.h"
#include "tests/windows/test_paths.h"

namespace kiln::test {
namespace {

std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}

// What a saved shortcut holds, as the shell link reads it back.
struct Link {
  std::string path, arguments, workingDir, iconFile, description;
  int iconIndex = -1;
  WORD hotkey = 0;
};

bool LoadLink(const std::string& file, Link& out) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return false;
  IPersistFile* persist = nullptr;
  bool loaded = false;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH);
    loaded = SUCCEEDED(persist->Load(wide, STGM_READ));
    persist->Release();
  }
  if (loaded) {
    char text[1024];
    text[0] = 0;
    link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH);
    out.path = text;
    text[0] = 0;
    link->GetArguments(text, sizeof text);
    out.arguments = text;
    text[0] = 0;
    link->GetWorkingDirectory(text, sizeof text);
    out.workingDir = text;
    text[0] = 0;
    link->GetIconLocation(text, sizeof text, &out.iconIndex);
    out.iconFile = text;
    text[0] = 0;
    link->GetDescription(text, sizeof text);
    out.description = text;
    link->GetHotkey(&out.hotkey);
  }
  link->Release();
  return loaded;
}

// The show command as the file stores it: the 32-bit word at offset 60 of
// the link header. Wine's link object reads it back as SW_SHOWNORMAL
// whatever was saved, so the file itself is asked.
int StoredShowCmd(const std::string& file) {
  HANDLE handle =
      CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  uint8_t header[64] = {};
  DWORD read = 0;
  ReadFile(handle, header, sizeof header, &read, nullptr);
  CloseHandle(handle);
  if (read != sizeof header) return -1;
  return int(header[60] | header[61] << 8 | header[62] << 16 | uint32_t(header[63]) << 24);
}

class CreateShortcut : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    memset(Variables, 0, sizeof Variables);
    memset(RuntimeFlags, 0, sizeof RuntimeFlags);
    Lines().clear();
    dir_ = ScratchPath("shortcut");
    CreateDirectoryA(dir_.c_str(), nullptr);
    target_ = dir_ + "\\program.exe";
    HANDLE file =
        CreateFileA(target_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
    lstrcpyA(Variables[VAR_OUTPUT_DIR], dir_.c_str());
    // Variables 1 to 5 give the texts of p0, p1, p2, p3 and p5.
    ImageSpec spec;
    std::vector<uint32_t> strings(16, 0);
    for (int k : {11, 15})
      strings[size_t(k)] = uint32_t(AddText(spec.strings, "L" + std::to_string(k) + " "));
    spec.languages = {strings};
    for (int k = 1; k <= 5; ++k) refs_[k - 1] = AddText(spec.strings, VariableCode(k));
    image_ = WriteImage(spec);
    ASSERT_TRUE(BindForTest(image_));
    CaptureDetailLines(Lines());
  }

  void TearDown() override {
    StopDetailCapture();
    Unbind();
    for (const std::string& name : created_) DeleteFileA(name.c_str());
    DeleteFileA(target_.c_str());
    RemoveDirectoryA(dir_.c_str());
    CoUninitialize();
  }

  int32_t Run(const std::string& link, const std::string& target, const std::string& arguments,
              const std::string& icon, uint32_t word, const std::string& description) {
    created_.push_back(link);
    const std::string* texts[] = {&link, &target, &arguments, &icon, &description};
    for (int k = 0; k < 5; ++k) lstrcpyA(Variables[k + 1], texts[k]->c_str());
    Instruction instruction = {OP_CREATE_SHORTCUT,
                               {refs_[0], refs_[1], refs_[2], refs_[3], int32_t(word), refs_[4]}};
    return ExecuteInstruction(instruction);
  }

  static int32_t Errors() { return RuntimeFlags[RF_ERROR_COUNT]; }

  std::vector<uint8_t> image_;
  int32_t refs_[5] = {};
  std::string dir_, target_;
  std::vector<std::string> created_;
};

TEST_F(CreateShortcut, WritesEveryFieldOfTheWord) {
  std::string icon = dir_ + "\\app.ico";
  std::string link = dir_ + "\\App.lnk";
  // Icon 3, SW_SHOWMINNOACTIVE, Ctrl+Alt+K.
  uint32_t word = 3u | (uint32_t(SW_SHOWMINNOACTIVE) << 8) |
                  (uint32_t((HOTKEYF_CONTROL | HOTKEYF_ALT) << 8 | 'K') << 16);
  ASSERT_EQ(Run(link, target_, "/quiet \"a b\"", icon, word, "The app"), 0);
  EXPECT_EQ(Errors(), 0);
  EXPECT_EQ(Lines(), std::vector<std::string>{"L11 " + link});
  Link saved;
  ASSERT_TRUE(LoadLink(link, saved));
  EXPECT_STRCASEEQ(saved.path.c_str(), target_.c_str());
  EXPECT_EQ(saved.arguments, "/quiet \"a b\"");
  EXPECT_EQ(saved.workingDir, dir_);
  EXPECT_EQ(saved.iconFile, icon);
  EXPECT_EQ(saved.iconIndex, 3);
  EXPECT_EQ(saved.description, "The app");
  EXPECT_EQ(StoredShowCmd(link), SW_SHOWMINNOACTIVE);
  EXPECT_EQ(saved.hotkey, WORD((HOTKEYF_CONTROL | HOTKEYF_ALT) << 8 | 'K'));
}

// Show command 0 keeps the link's default and an empty icon file sets no
// icon; the target on a drive is cleaned like a path (its trailing
// separator goes).
TEST_F(CreateShortcut, ZeroWordAndNoIconKeepTheDefaults) {
  std::string link = dir_ + "\\Plain.lnk";
  std::string messy = target_ + "\\";
  ASSERT_EQ(Run(link, messy, "", "", 0, ""), 0);
  EXPECT_EQ(Errors(), 0);
  Link saved;
  ASSERT_TRUE(LoadLink(link, saved));
  EXPECT_STRCASEEQ(saved.path.c_str(), target_.c_str());
  EXPECT_EQ(StoredShowCmd(link), SW_SHOWNORMAL);
  EXPECT_EQ(saved.iconFile, "");
  EXPECT_EQ(saved.hotkey, 0);
}

// A target that is not a path on a drive is taken as written, so an
// address keeps its colon and double slash.
TEST_F(CreateShortcut, AddressTargetKeepsItsColonAndSlashes) {
  std::string link = dir_ + "\\Site.lnk";
  ASSERT_EQ(Run(link, "http://example.com/a//b", "", "", 0, "site"), 0);
  EXPECT_EQ(Errors(), 0);
  Link saved;
  ASSERT_TRUE(LoadLink(link, saved));
  // Windows keeps the address as it is; wine's link object resolves any
  // target that is not absolute against the current directory and turns
  // the slashes round, but the colon, which path cleaning would drop, stays.
  const std::string address = "http://example.com/a//b";
  const std::string wine = "\\http:\\example.com\\a\\b";
  EXPECT_TRUE(saved.path == address ||
              (saved.path.size() > wine.size() &&
               saved.path.compare(saved.path.size() - wine.size(), wine.size(), wine) == 0))
      << saved.path;
}

// The shortcut's folder is not created: saving fails, the error counter
// rises and the failure line names the shortcut.
TEST_F(CreateShortcut, MissingFolderFailsWithLineFifteen) {
  std::string link = dir_ + "\\missing\\App.lnk";
  ASSERT_EQ(Run(link, target_, "", "", 0, ""), 0);
  EXPECT_EQ(Errors(), 1);
  EXPECT_EQ(Lines(), std::vector<std::string>{"L15 " + link});
  EXPECT_EQ(GetFileAttributesA(link.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace kiln::test
