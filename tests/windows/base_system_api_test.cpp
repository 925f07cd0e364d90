// Optional system functions, system-directory DLL loading, registry
// strings, process start and the message pump.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include <string>

#include "base/system_helpers_win.h"

namespace kiln {
namespace {

// GetModuleFileNameA returns the length it wrote, or 0 on failure, which gives an empty string
// here.
std::string ModulePath(HMODULE module) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
  return std::string(path, n);
}

std::string SystemDirectory() {
  char dir[MAX_PATH];
  UINT n = GetSystemDirectoryA(dir, MAX_PATH);
  return std::string(dir, n);
}

// The length check comes first because CompareStringA is told to read prefix.size() characters of
// both strings. Case is ignored since two spellings of one Windows path may differ in it. Equality
// is CSTR_EQUAL, which is not zero.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, text.c_str(),
                        static_cast<int>(prefix.size()), prefix.c_str(),
                        static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

TEST(ResolveApi, EverySlotNamesItsFunction) {
  struct Slot {
    int slot;
    const char* module;
    const char* function;
  } slots[] = {
      {API_GET_DISK_FREE_SPACE_EX, "kernel32.dll", "GetDiskFreeSpaceExA"},
      {API_MOVE_FILE_EX, "kernel32.dll", "MoveFileExA"},
      {API_REG_DELETE_KEY_EX, "advapi32.dll", "RegDeleteKeyExA"},
      {API_OPEN_PROCESS_TOKEN, "advapi32.dll", "OpenProcessToken"},
      {API_LOOKUP_PRIVILEGE_VALUE, "advapi32.dll", "LookupPrivilegeValueA"},
      {API_ADJUST_TOKEN_PRIVILEGES, "advapi32.dll", "AdjustTokenPrivileges"},
      {API_GET_USER_DEFAULT_UI_LANGUAGE, "kernel32.dll", "GetUserDefaultUILanguage"},
      {API_SH_AUTO_COMPLETE, "shlwapi.dll", "SHAutoComplete"},
      {API_SH_GET_FOLDER_PATH, "shfolder.dll", "SHGetFolderPathA"},
  };
  for (const Slot& s : slots) {
    // ResolveApi has to run before GetModuleHandleA, which finds a module only if it is already
    // loaded and never loads one itself.
    FARPROC address = ResolveApi(s.slot);
    ASSERT_NE(address, nullptr) << s.function;
    HMODULE module = GetModuleHandleA(s.module);
    ASSERT_NE(module, nullptr) << s.module << " is loaded once resolved";
    EXPECT_EQ(address, GetProcAddress(module, s.function)) << s.function;
  }
  // The table above has nine rows; these two slots lie outside it, and both must give null rather
  // than some other address.
  EXPECT_EQ(ResolveApi(-1), nullptr);
  EXPECT_EQ(ResolveApi(9), nullptr);
}

TEST(ResolveApi, FolderPathFunctionWorks) {
  using FolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
  // Calling through the pointer checks more than its address: the signature and WINAPI have to
  // fit, since on 32-bit x86 the callee clears the arguments from the stack.
  auto folderPath = ResolveApiAs<FolderPath>(API_SH_GET_FOLDER_PATH);
  ASSERT_NE(folderPath, nullptr);
  char path[MAX_PATH] = "";
  // The Windows directory is asked for because GetWindowsDirectoryA gives the same answer by
  // another route.
  ASSERT_EQ(folderPath(nullptr, CSIDL_WINDOWS, nullptr, 0, path), S_OK);
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  EXPECT_EQ(lstrcmpiA(path, windows), 0) << path;
}

TEST(LoadSystemLibrary, LoadsFromTheSystemDirectory) {
  HMODULE version = LoadSystemLibrary("version.dll");
  ASSERT_NE(version, nullptr);
  // The added backslash makes the match end at a whole directory name, so "System32x" would not
  // count as "System32".
  EXPECT_TRUE(StartsWithNoCase(ModulePath(version), SystemDirectory() + "\\"))
      << ModulePath(version);
  EXPECT_NE(GetProcAddress(version, "GetFileVersionInfoSizeA"), nullptr);
  // Without an extension, as the optional-function table names modules.
  EXPECT_EQ(LoadSystemLibrary("VERSION"), version);
}

TEST(LoadSystemLibrary, IgnoresADllBesideTheExecutable) {
  // The executable's directory is searched first by default: a DLL planted
  // there (next to a downloaded installer, say) must not be found.
  char exe[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string dir(exe, n);
  // Cuts at the last backslash: "C:\t\a.exe" becomes "C:\t".
  dir.resize(dir.rfind('\\'));
  std::string planted = dir + "\\kiln_planted.dll";
  // The planted file is a copy of a real DLL, so it would load if it were found; with a dummy file
  // a null result would prove nothing. FALSE lets the copy overwrite one left by an earlier run.
  ASSERT_TRUE(CopyFileA((SystemDirectory() + "\\version.dll").c_str(), planted.c_str(), FALSE));
  HMODULE found = LoadSystemLibrary("kiln_planted.dll");
  // A loaded DLL's file cannot be deleted, so it is freed first. The expectation waits until the
  // cleanup is done, so nothing stays behind whichever way it goes.
  if (found) FreeLibrary(found);
  DeleteFileA(planted.c_str());
  EXPECT_EQ(found, nullptr);
}

// A key of this process's own: test runs of several build trees share the
// wine prefix and may overlap.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keyName_ = "Software\\KilnStartupTest-" + std::to_string(GetCurrentProcessId());
    // Points into keyName_, so keyName_ must not be changed after this.
    keyPath_ = keyName_.c_str();
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyPath_, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key_, nullptr),
              ERROR_SUCCESS);
    // The fill shows whether ReadRegistryString writes its own terminating zero and whether it
    // clears the buffer when it finds nothing.
    memset(output_, 'X', sizeof output_);
  }
  void TearDown() override {
    RegCloseKey(key_);
    RegDeleteKeyA(HKEY_CURRENT_USER, keyPath_);
  }
  // The size is in bytes and is stored as given, so the caller decides whether the terminating
  // zero goes in.
  void Set(const char* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetValueExA(key_, name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
  }
  std::string keyName_;
  const char* keyPath_;
  HKEY key_;
  char output_[8192];
};

TEST_F(RegistryTest, ReadsStringValues) {
  // Both sizes count the zero: 6 + 1 for the path and 8 + 1 for the second string. A null name
  // sets the key's default value.
  Set("Path", REG_SZ, "C:\\App", 7);
  Set(nullptr, REG_EXPAND_SZ, "%TEMP%\\x", 9);
  ReadRegistryString(HKEY_CURRENT_USER, keyPath_, "Path", output_, 0);
  EXPECT_STREQ(output_, "C:\\App");
  ReadRegistryString(HKEY_CURRENT_USER, keyPath_, nullptr, output_, 0);
  EXPECT_STREQ(output_, "%TEMP%\\x") << "the default value, not expanded";
  ReadRegistryString(HKEY_CURRENT_USER, keyPath_, "Path", output_, 1);
  EXPECT_STREQ(output_, "C:\\App") << "HKCU is shared by both views";
}

TEST_F(RegistryTest, StringStoredWithoutItsZeroEndsWhereTheDataEnds) {
  // Three bytes, no zero. A reader that trusted the stored data to end itself would return "abc"
  // followed by the X fill.
  Set("Bare", REG_SZ, "abc", 3);
  ReadRegistryString(HKEY_CURRENT_USER, keyPath_, "Bare", output_, 0);
  EXPECT_STREQ(output_, "abc");
}

TEST_F(RegistryTest, OtherTypesAndMissingValuesGiveEmpty) {
  DWORD number = 0x41414141;  // "AAAA" if it were taken as text
  Set("Number", REG_DWORD, &number, sizeof number);
  // The fourth byte is the literal's zero, so this value would read as a proper string if its type
  // were ignored.
  Set("Binary", REG_BINARY, "xyz", 4);
  // With its zero this is 9001 bytes, more than the 8192 of output_. The expected result is an
  // empty string, not the first part of the text.
  std::string tooLong(9000, 'L');
  Set("Long", REG_SZ, tooLong.c_str(), static_cast<DWORD>(tooLong.size() + 1));
  const char* names[] = {"Number", "Binary", "Missing", "Long"};
  for (const char* name : names) {
    // Filled again for every name, because the empty result of one round would make the next pass
    // unwritten.
    memset(output_, 'X', sizeof output_);
    ReadRegistryString(HKEY_CURRENT_USER, keyPath_, name, output_, 0);
    EXPECT_STREQ(output_, "") << name;
  }
  memset(output_, 'X', sizeof output_);
  // Here the key itself is absent, a different failure from a missing value in a key that opens.
  ReadRegistryString(HKEY_CURRENT_USER, "Software\\KilnNoSuchKey", "Path", output_, 0);
  EXPECT_STREQ(output_, "");
}

TEST(StartProcess, StartsAndReturnsTheProcessHandle) {
  char command[] = "cmd.exe /c exit 7";
  HANDLE process = StartProcess(command);
  ASSERT_NE(process, nullptr);
  // The exit code is read only after the wait: a process still running would report STILL_ACTIVE.
  // The time limit keeps a hung child from blocking the whole run.
  ASSERT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  EXPECT_EQ(code, 7u);
  // The handle belongs to the caller, who has to close it.
  CloseHandle(process);

  char missing[] = "kiln-no-such-program.exe";
  EXPECT_EQ(StartProcess(missing), nullptr);
}

// Counts of the two test messages, WM_APP + 1 in the first element and WM_APP + 2 in the second.
// The window procedure adds to them and the test zeroes them before posting.
int Delivered[2];

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP + 1) ++Delivered[0];
  if (message == WM_APP + 2) ++Delivered[1];
  // The rest must reach DefWindowProcA: creating the window sends WM_NCCREATE, and a zero answer
  // to that would make CreateWindowExA fail.
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(PumpMessages, DispatchesOnlyTheGivenMessageOrAll) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = CountingProc;
  windowClass.lpszClassName = "KilnPumpTest";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "KilnPumpTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  Delivered[0] = Delivered[1] = 0;
  // The other message is posted between two of the wanted kind, so the pump has to step over it
  // and still find the third.
  PostMessageA(window, WM_APP + 1, 0, 0);
  PostMessageA(window, WM_APP + 2, 0, 0);
  PostMessageA(window, WM_APP + 1, 0, 0);

  PumpMessages(WM_APP + 1);
  EXPECT_EQ(Delivered[0], 2);
  EXPECT_EQ(Delivered[1], 0);
  MSG msg;
  // PM_NOREMOVE looks without taking, so the message is still queued for the call that pumps
  // everything.
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_APP + 2, WM_APP + 2, PM_NOREMOVE));

  PumpMessages(0);
  EXPECT_EQ(Delivered[1], 1);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_APP + 1, WM_APP + 2, PM_NOREMOVE));
  DestroyWindow(window);
}

}  // namespace
}  // namespace kiln
