// A scratch directory under the Windows temporary directory and a bound
// script image for the deletion and rename-on-reboot tests: language
// strings 13, 14 and 26 read "deleted ", "at reboot " and "removed ", the
// rename file is variable 5 (set to <scratch>\wininit.ini), and the detail
// log's lines are captured.
#ifndef KILN_TESTS_WINDOWS_RENAME_FIXTURE_H
#define KILN_TESTS_WINDOWS_RENAME_FIXTURE_H

#include <gtest/gtest.h>

#include <windows.h>
#include <string.h>

#include <string>
#include <vector>

#include "format/script_image.h"
#include "script/mark_for_rename.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "base/path_text.h"
#include "base/system_helpers_win.h"
#include "tests/native/detail_capture.h"
#include "tests/native/script_test_image.h"
#include "script/detail_log.h"

namespace kiln::test {

constexpr int kRenameFileVariable = 5;

inline std::vector<std::string> CapturedLines;

class RemovalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLeadByteTest(SystemLeadByteTest);
    memset(Variables, 0, sizeof Variables);
    memset(RuntimeFlags, 0, sizeof RuntimeFlags);
    savedLookup_ = FindMoveFileEx;

    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::string(temp) + "kiln-removal-" + std::to_string(GetCurrentProcessId()) + "-" +
           info->name();
    for (char& c : dir_) {
      if (c == '/') c = '-';  // parameterised test names
    }
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr)) << dir_;

    ImageSpec spec;
    std::vector<uint32_t> strings(27, 0);
    strings[13] = uint32_t(AddText(spec.strings, "deleted "));
    strings[14] = uint32_t(AddText(spec.strings, "at reboot "));
    strings[26] = uint32_t(AddText(spec.strings, "removed "));
    int32_t renameFile = AddText(spec.strings, VariableCode(kRenameFileVariable));
    spec.languages = {strings};
    image_ = WriteImage(spec);
    HeaderOf(image_).renameFilePath = renameFile;
    ASSERT_TRUE(BindForTest(image_));
    SetVariable(kRenameFileVariable, RenameFile());

    CapturedLines.clear();
    CaptureDetailLines(CapturedLines);
    statusText = nullptr;
  }

  void TearDown() override {
    FindMoveFileEx = savedLookup_;
    StopDetailCapture();
    RemoveTree(dir_);
    Unbind();
    memset(RuntimeFlags, 0, sizeof RuntimeFlags);
    SetLeadByteTest(nullptr);
  }

  std::string Path(const std::string& relative) const { return dir_ + "\\" + relative; }
  std::string RenameFile() const { return Path("wininit.ini"); }

  void MakeDir(const std::string& relative) {
    ASSERT_TRUE(CreateDirectoryA(Path(relative).c_str(), nullptr)) << relative;
  }
  void MakeFile(const std::string& relative, DWORD attributes = FILE_ATTRIBUTE_NORMAL,
                const std::string& content = "data") {
    HANDLE file = CreateFileA(Path(relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              attributes, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << relative;
    DWORD written;
    ::WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr);
    CloseHandle(file);
  }
  bool Exists(const std::string& relative) const {
    return GetFileAttributesA(Path(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  static std::string ReadText(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string text(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    if (!text.empty()) ReadFile(file, &text[0], DWORD(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    return text;
  }
  static std::string ShortPath(const std::string& path) {
    char buffer[1024];
    DWORD length = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : "<none>";
  }

  static void SetVariable(int index, const std::string& text) {
    CopyString(Variable(index), text.c_str());
  }
  static int32_t Errors() { return RuntimeFlags[RF_ERROR_COUNT]; }
  static int32_t RebootNeeded() { return RuntimeFlags[RF_REBOOT_NEEDED]; }

  // MarkForRename then writes the rename file, as where MoveFileExA is
  // missing.
  static void WithoutMoveFileEx() {
    FindMoveFileEx = []() -> void* { return nullptr; };
  }

  // Runs a Unix program through wine (a Z: path); false when it can't.
  static bool RunUnix(const std::string& commandLine) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
      return false;
    }
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
  }
  // The host path of a Windows path under wine; empty elsewhere.
  static std::string UnixPath(const std::string& path) {
    using UnixName = char*(CDECL*)(const WCHAR*);
    auto toUnix = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("KERNEL32"), "wine_get_unix_file_name")));
    if (!toUnix) return "";
    WCHAR wide[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH)) return "";
    char* unix = toUnix(wide);
    if (!unix) return "";
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
  }

  // Removes the scratch tree without following links: a link that
  // RemoveDirectoryA can't take (a host symbolic link under wine) goes with
  // the host's rm, which removes the link alone. Every link goes first,
  // while what it leads to still exists: that is how its going is seen.
  static void RemoveTree(const std::string& dir) {
    ForEachEntry(dir, /*links=*/true);
    ForEachEntry(dir, /*links=*/false);
  }
  static void ForEachEntry(const std::string& dir, bool links) {
    std::vector<WIN32_FIND_DATAA> entries;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::string name = found.cFileName;
        if (name != "." && name != "..") entries.push_back(found);
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    for (const WIN32_FIND_DATAA& entry : entries) {
      std::string path = dir + "\\" + entry.cFileName;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (links) RemoveLink(path, entry.dwFileAttributes);
      } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        ForEachEntry(path, links);
      } else if (!links) {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    }
    if (!links) RemoveDirectoryA(dir.c_str());
  }
  static void RemoveLink(const std::string& path, DWORD attributes) {
    bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryA(path.c_str())
                                                           : DeleteFileA(path.c_str());
    std::string unix = UnixPath(path);
    if (removed || unix.empty() || !RunUnix("Z:\\bin\\rm -f \"" + unix + "\"")) return;
    // Wine's handle of a host process may end before the process does.
    for (int tries = 0; tries < 100; ++tries) {
      if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) break;
      Sleep(50);
    }
  }

  std::string dir_;
  std::vector<uint8_t> image_;
  MoveFileExLookup savedLookup_ = nullptr;
};

}  // namespace kiln::test

#endif
