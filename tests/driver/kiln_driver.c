/* kiln_driver: finds, reads and clicks the windows of a running program
 * the way a person would, for the end-to-end tests.
 *
 *   kiln_driver.exe COMMAND [ARG...] [; COMMAND [ARG...]]...
 *
 * The commands run in order in one process. A command that yields a value
 * prints it on one line of the standard output (list: one line per item).
 * The first command that fails or times out prints
 * "error: <command>: <why>" and ends the run.
 * Exit code: 0 every command succeeded, 1 one failed, 2 bad usage: the
 * whole list is checked before anything runs, and an unknown command, a
 * wrong number of arguments, a malformed ADDR or MS, an empty command or a
 * command on the target before one is set prints "error: ..." alone.
 *
 * Target window: set by wait-frame or wait-window; the commands on
 * windows and controls need one.
 *   wait-frame MS          a visible top-level dialog (#32770) that has a
 *                          control 1018 (the wizard frame)
 *   wait-window TITLE MS   a visible top-level window titled TITLE
 *   wait-gone MS           until the target window no longer exists
 *   title                  prints the target's title
 *
 * Controls: ADDR is ID, a control id of the target, or page:ID, a control
 * of the current page (the first visible child dialog of the target).
 *   text ADDR              prints the control's text
 *   wait-text ADDR TEXT MS until the text equals TEXT
 *   state ADDR             prints "enabled|disabled visible|hidden", then
 *                          for check boxes and radio buttons
 *                          "checked|unchecked|indeterminate", then
 *                          "focused" when it has the keyboard focus
 *   wait-state ADDR WORD MS  until the state holds the word WORD
 *   click ADDR             posts BM_CLICK (never waits for what the click
 *                          opens); fails on a disabled or hidden control
 *                          or a disabled window
 *   list ADDR              prints "item: <text>" for each item of a list
 *                          view (first column)
 *   tree ADDR              prints "item: <indent><text> image=N[ bold]
 *                          [ expanded]" for each item of a tree view in
 *                          display order, two blanks of indent a level
 *   tree-item-rect ADDR N  prints the screen rectangle of the text of the
 *                          tree's N-th item (0-based, display order)
 *   progress ADDR          prints "<pos> <low> <high>" of a progress bar
 *   find-child CLASS       prints the id of the first visible control of
 *                          the target whose class is CLASS
 *   set-text ADDR TEXT     sets the control's text (WM_SETTEXT), as typing
 *                          it whole would; an edit box reports the change
 *   rect ADDR              prints the control's "left top right bottom" in
 *                          screen coordinates, for real mouse input
 * Menus:
 *   wait-menu MS           until a popup menu is open
 * Others:
 *   file-icon PATH ID      prints the width and height of icon group ID of
 *                          the executable PATH, loaded at the system's size
 *   load-image PATH        maps the image PATH (an executable marked as a
 *                          DLL) as a module, where the loader must move
 *                          it, and prints "moved relocations N wrong M
 *                          dialog D" (image_load.h)
 *   file-version PATH NAME prints the string NAME of the version block of
 *                          the executable PATH (as the system reads it:
 *                          \StringFileInfo\040904B0\NAME), or the
 *                          numbers of its fixed file info for NAME "fixed"
 *   clipboard              prints the clipboard's text (CF_TEXT)
 *   wait-clipboard TEXT MS until the clipboard's text equals TEXT
 *   sleep MS
 *
 * Texts are printed as the ANSI bytes they are, with carriage return,
 * line feed and tab written as \r, \n and \t; wait-text compares TEXT with
 * that form, as does wait-clipboard. A read that the window does not
 * answer in time counts as "not yet": waits go on, single reads retry for
 * a second, then fail.
 * list reads the items through memory in the target process, so the
 * driver must be built for the target's architecture. */
#include <windows.h>
#include <commctrl.h>
#include <fcntl.h>
#include <io.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "image_load.h"
#include "window_reads.h"

enum { kPollMs = 25, kRetryMs = 1000, kMaxArgs = 3, kFrameMarkerId = 1018 };

/* Argument kinds: a control address, milliseconds, any text. */
typedef enum { ARG_ADDR, ARG_MS, ARG_TEXT } ArgKind;

typedef struct {
  HWND target;
  char reason[kTextMax + 256];
  char value[kTextMax * 2];
} Driver;

typedef int (*RunFn)(Driver *d, char **args);

typedef struct {
  const char *name;
  int argCount;
  ArgKind kinds[kMaxArgs];
  int needsTarget;
  RunFn run;
} CommandInfo;

static int Fail(Driver *d, const char *format, ...) {
  va_list list;
  va_start(list, format);
  vsnprintf(d->reason, sizeof d->reason, format, list);
  va_end(list);
  return 0;
}

static void PrintLine(const char *line) {
  fputs(line, stdout);
  fputc('\n', stdout);
}

static DWORD Milliseconds(const char *text) { return (DWORD)strtoul(text, NULL, 10); }

/* The first visible child dialog of `window`, the wizard's current page. */
static HWND CurrentPage(HWND window) {
  HWND child = NULL;
  while ((child = FindWindowExA(window, child, "#32770", NULL)) != NULL)
    if (IsWindowVisible(child)) return child;
  return NULL;
}

/* The control `address` names, or NULL when it does not exist (yet). */
static HWND Control(Driver *d, const char *address) {
  HWND parent = d->target;
  if (strncmp(address, "page:", 5) == 0) {
    parent = CurrentPage(d->target);
    address += 5;
    if (!parent) return NULL;
  }
  return GetDlgItem(parent, atoi(address));
}

static int NoControl(Driver *d) {
  return Fail(d, IsWindow(d->target) ? "no such control" : "the window is gone");
}

/* Fails with "timed out after MS ms: " and the last failed read's reason
 * (which the message is written over, hence the copy). */
static int TimedOutReading(Driver *d, const char *ms) {
  char why[sizeof d->reason];
  strcpy(why, d->reason);
  return Fail(d, "timed out after %s ms: %s", ms, why);
}

static int TimedOut(ULONGLONG deadline) {
  if (GetTickCount64() >= deadline) return 1;
  Sleep(kPollMs);
  return 0;
}

static int IsFrame(HWND window) {
  return IsWindowVisible(window) && GetDlgItem(window, kFrameMarkerId) != NULL;
}

static int WaitFrame(Driver *d, char **args) {
  ULONGLONG deadline = GetTickCount64() + Milliseconds(args[0]);
  for (;;) {
    HWND window = NULL;
    while ((window = FindWindowExA(NULL, window, "#32770", NULL)) != NULL)
      if (IsFrame(window)) {
        d->target = window;
        return 1;
      }
    if (TimedOut(deadline)) return Fail(d, "no wizard frame after %s ms", args[0]);
  }
}

typedef struct {
  const char *title;
  HWND found;
} TitleSearch;

static BOOL CALLBACK MatchTitle(HWND window, LPARAM data) {
  TitleSearch *search = (TitleSearch *)data;
  char title[kTextMax];
  if (!IsWindowVisible(window) || !GetWindowTextA(window, title, sizeof title)) return TRUE;
  if (strcmp(title, search->title) != 0) return TRUE;
  search->found = window;
  return FALSE;
}

static int WaitWindow(Driver *d, char **args) {
  ULONGLONG deadline = GetTickCount64() + Milliseconds(args[1]);
  TitleSearch search = {args[0], NULL};
  for (;;) {
    EnumWindows(MatchTitle, (LPARAM)&search);
    if (search.found) {
      d->target = search.found;
      return 1;
    }
    if (TimedOut(deadline)) return Fail(d, "no window titled \"%s\" after %s ms", args[0], args[1]);
  }
}

static int WaitGone(Driver *d, char **args) {
  ULONGLONG deadline = GetTickCount64() + Milliseconds(args[0]);
  while (IsWindow(d->target))
    if (TimedOut(deadline)) return Fail(d, "the window is still there after %s ms", args[0]);
  return 1;
}

static int Title(Driver *d, char **args) {
  (void)args;
  char title[kTextMax];
  if (!IsWindow(d->target)) return Fail(d, "the window is gone");
  GetWindowTextA(d->target, title, sizeof title);
  EscapeText(title, d->value, sizeof d->value);
  PrintLine(d->value);
  return 1;
}

/* Reads the text of `address` into d->value (escaped); on failure, says
 * why in d->reason and returns 0. */
static int ReadControlText(Driver *d, const char *address) {
  char text[kTextMax];
  HWND control = Control(d, address);
  if (!control) return NoControl(d);
  if (!ReadText(control, text, sizeof text)) return Fail(d, "the window does not answer");
  EscapeText(text, d->value, sizeof d->value);
  return 1;
}

static int Text(Driver *d, char **args) {
  ULONGLONG deadline = GetTickCount64() + kRetryMs;
  while (!ReadControlText(d, args[0]))
    if (!Control(d, args[0]) || TimedOut(deadline)) return 0;
  PrintLine(d->value);
  return 1;
}

static int WaitText(Driver *d, char **args) {
  ULONGLONG deadline = GetTickCount64() + Milliseconds(args[2]);
  char last[sizeof d->value] = "";
  int seen = 0;
  for (;;) {
    if (ReadControlText(d, args[0])) {
      if (strcmp(d->value, args[1]) == 0) return 1;
      strcpy(last, d->value);
      seen = 1;
    }
    if (TimedOut(deadline)) {
      if (!seen) return TimedOutReading(d, args[2]);
      return Fail(d, "timed out after %s ms; the text is \"%s\"", args[2], last);
    }
  }
}

/* Reads the state words of `address` into d->value. */
static int ReadControlState(Driver *d, const char *address) {
  HWND control = Control(d, address);
  if (!control) return NoControl(d);
  if (!ReadState(control, d->value, sizeof d->value)) return Fail(d, "the window does not answer");
  return 1;
}

static int State(Driver *d, char **args) {
  ULONGLONG deadline = GetTickCount64() + kRetryMs;
  while (!ReadControlState(d, args[0]))
    if (!Control(d, args[0]) || TimedOut(deadline)) return 0;
  PrintLine(d->value);
  return 1;
}

static int HasWord(const char *words, const char *word) {
  size_t length = strlen(word);
  for (const char *at = words; (at = strstr(at, word)) != NULL; at += length)
    if ((at == words || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return 1;
  return 0;
}

static int WaitState(Driver *d, char **args) {
  ULONGLONG deadline = GetTickCount64() + Milliseconds(args[2]);
  char last[sizeof d->value] = "";
  for (;;) {
    if (ReadControlState(d, args[0])) {
      if (HasWord(d->value, args[1])) return 1;
      strcpy(last, d->value);
    }
    if (TimedOut(deadline)) {
      if (!last[0]) return TimedOutReading(d, args[2]);
      return Fail(d, "timed out after %s ms; the state is \"%s\"", args[2], last);
    }
  }
}

static int Click(Driver *d, char **args) {
  HWND control = Control(d, args[0]);
  if (!control) return NoControl(d);
  if (!IsWindowVisible(control)) return Fail(d, "the control is hidden");
  if (!IsWindowEnabled(control)) return Fail(d, "the control is disabled");
  if (!IsWindowEnabled(GetAncestor(control, GA_ROOT))) return Fail(d, "the window is disabled");
  if (!PostMessageA(control, BM_CLICK, 0, 0))
    return Fail(d, "PostMessage failed (%lu)", GetLastError());
  return 1;
}

/* The control `address` names when it is of the window class
 * `className`; otherwise NULL and the reason in d->reason. */
static HWND ControlOfClass(Driver *d, const char *address, const char *className) {
  char name[64] = "";
  HWND control = Control(d, address);
  if (!control) {
    NoControl(d);
    return NULL;
  }
  if (!GetClassNameA(control, name, sizeof name) || lstrcmpiA(name, className) != 0) {
    Fail(d, "the control is a %s, not a %s", name, className);
    return NULL;
  }
  return control;
}

static int List(Driver *d, char **args) {
  HWND list = ControlOfClass(d, args[0], WC_LISTVIEWA);
  if (!list) return 0;
  char *items = NULL;
  const char *why = ReadListItems(list, &items);
  if (why) return Fail(d, "%s", why);
  fputs(items, stdout);
  free(items);
  return 1;
}

static int Tree(Driver *d, char **args) {
  HWND tree = ControlOfClass(d, args[0], WC_TREEVIEWA);
  if (!tree) return 0;
  char *items = NULL;
  const char *why = ReadTreeItems(tree, &items);
  if (why) return Fail(d, "%s", why);
  fputs(items, stdout);
  free(items);
  return 1;
}

static int TreeItemRect(Driver *d, char **args) {
  HWND tree = ControlOfClass(d, args[0], WC_TREEVIEWA);
  if (!tree) return 0;
  RECT rect;
  const char *why = ReadTreeItemRect(tree, atoi(args[1]), &rect);
  if (why) return Fail(d, "%s", why);
  printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
  return 1;
}

static int Progress(Driver *d, char **args) {
  HWND bar = ControlOfClass(d, args[0], PROGRESS_CLASSA);
  if (!bar) return 0;
  int position, low, high;
  if (!ReadProgress(bar, &position, &low, &high)) return Fail(d, "the window does not answer");
  printf("%d %d %d\n", position, low, high);
  return 1;
}

typedef struct {
  const char *className;
  HWND found;
} ClassSearch;

static BOOL CALLBACK MatchClass(HWND window, LPARAM data) {
  ClassSearch *search = (ClassSearch *)data;
  char name[256];
  if (!IsWindowVisible(window) || !GetClassNameA(window, name, sizeof name)) return TRUE;
  if (lstrcmpiA(name, search->className) != 0) return TRUE;
  search->found = window;
  return FALSE;
}

static int FindChild(Driver *d, char **args) {
  ClassSearch search = {args[0], NULL};
  EnumChildWindows(d->target, MatchClass, (LPARAM)&search);
  if (!search.found) return Fail(d, "no visible %s control", args[0]);
  printf("%d\n", GetDlgCtrlID(search.found));
  return 1;
}

/* The clipboard's text into d->value (escaped). */
static int ReadClipboard(Driver *d) {
  if (!OpenClipboard(NULL)) return Fail(d, "the clipboard is busy");
  HANDLE data = GetClipboardData(CF_TEXT);
  const char *text = data ? (const char *)GlobalLock(data) : NULL;
  if (text) {
    EscapeText(text, d->value, sizeof d->value);
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text ? 1 : Fail(d, "no text on the clipboard");
}

static int Clipboard(Driver *d, char **args) {
  (void)args;
  ULONGLONG deadline = GetTickCount64() + kRetryMs;
  while (!ReadClipboard(d))
    if (TimedOut(deadline)) return 0;
  PrintLine(d->value);
  return 1;
}

static int WaitClipboard(Driver *d, char **args) {
  ULONGLONG deadline = GetTickCount64() + Milliseconds(args[1]);
  char last[sizeof d->value] = "";
  for (;;) {
    if (ReadClipboard(d)) {
      if (strcmp(d->value, args[0]) == 0) return 1;
      strcpy(last, d->value);
    }
    if (TimedOut(deadline)) {
      if (!last[0]) return TimedOutReading(d, args[1]);
      return Fail(d, "timed out after %s ms; the clipboard holds \"%s\"", args[1], last);
    }
  }
}

static int SetText(Driver *d, char **args) {
  HWND control = Control(d, args[0]);
  DWORD_PTR result = 0;
  if (!control) return NoControl(d);
  if (!SendMessageTimeoutA(control, WM_SETTEXT, 0, (LPARAM)args[1], SMTO_ABORTIFHUNG, kRetryMs,
                           &result))
    return Fail(d, "the window does not answer");
  return result ? 1 : Fail(d, "the control refused the text");
}

static int Rect(Driver *d, char **args) {
  HWND control = Control(d, args[0]);
  RECT rect;
  if (!control || !GetWindowRect(control, &rect)) return NoControl(d);
  printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
  return 1;
}

static BOOL CALLBACK FindMenu(HWND window, LPARAM data) {
  char name[16];
  if (!IsWindowVisible(window) || !GetClassNameA(window, name, sizeof name)) return TRUE;
  if (strcmp(name, "#32768") != 0) return TRUE;
  *(HWND *)data = window;
  return FALSE;
}

static int WaitMenu(Driver *d, char **args) {
  ULONGLONG deadline = GetTickCount64() + Milliseconds(args[0]);
  for (;;) {
    HWND menu = NULL;
    EnumWindows(FindMenu, (LPARAM)&menu);
    if (menu) return 1;
    if (TimedOut(deadline)) return Fail(d, "timed out after %s ms: no menu open", args[0]);
  }
}

static int SleepFor(Driver *d, char **args) {
  (void)d;
  Sleep(Milliseconds(args[0]));
  return 1;
}

/* Icon group `args[1]` of the executable `args[0]`, loaded as the stub
 * loads its own (LoadImageA at the system's default size). */
static int FileIcon(Driver *d, char **args) {
  HMODULE module = LoadLibraryExA(args[0], NULL, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return Fail(d, "cannot load %s (%lu)", args[0], GetLastError());
  HICON icon =
      (HICON)LoadImageA(module, MAKEINTRESOURCEA(atoi(args[1])), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE);
  ICONINFO info;
  BITMAP bitmap;
  int ok = icon && GetIconInfo(icon, &info);
  if (ok) {
    ok = GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap) != 0;
    if (ok)
      printf("%ld %ld\n", bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  if (icon) DestroyIcon(icon);
  FreeLibrary(module);
  return ok ? 1 : Fail(d, "icon %s cannot be loaded (%lu)", args[1], GetLastError());
}

static int FileVersion(Driver *d, char **args) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(args[0], &ignored);
  if (size == 0) return Fail(d, "no version block (%lu)", GetLastError());
  char *block = (char *)malloc(size);
  if (!block || !GetFileVersionInfoA(args[0], 0, size, block)) {
    free(block);
    return Fail(d, "the version block cannot be read (%lu)", GetLastError());
  }
  void *value = NULL;
  UINT length = 0;
  int ok = 0;
  if (strcmp(args[1], "fixed") == 0) {
    if (VerQueryValueA(block, "\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
      const VS_FIXEDFILEINFO *fixed = (const VS_FIXEDFILEINFO *)value;
      printf("%08lx %lu.%lu.%lu.%lu\n", (unsigned long)fixed->dwSignature,
             (unsigned long)HIWORD(fixed->dwFileVersionMS),
             (unsigned long)LOWORD(fixed->dwFileVersionMS),
             (unsigned long)HIWORD(fixed->dwFileVersionLS),
             (unsigned long)LOWORD(fixed->dwFileVersionLS));
      ok = 1;
    }
  } else {
    char path[kTextMax];
    snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", args[1]);
    if (VerQueryValueA(block, path, &value, &length)) {
      PrintLine((const char *)value);
      ok = 1;
    }
  }
  free(block);
  return ok ? 1 : Fail(d, "no %s in the version block", args[1]);
}

static int LoadImageCommand(Driver *d, char **args) {
  char line[128];
  if (!LoadImageReport(args[0], line, sizeof line, d->reason, sizeof d->reason)) return 0;
  PrintLine(line);
  return 1;
}

static const CommandInfo kCommands[] = {
    {"wait-frame", 1, {ARG_MS}, 0, WaitFrame},
    {"wait-window", 2, {ARG_TEXT, ARG_MS}, 0, WaitWindow},
    {"wait-gone", 1, {ARG_MS}, 1, WaitGone},
    {"title", 0, {ARG_TEXT}, 1, Title},
    {"text", 1, {ARG_ADDR}, 1, Text},
    {"wait-text", 3, {ARG_ADDR, ARG_TEXT, ARG_MS}, 1, WaitText},
    {"state", 1, {ARG_ADDR}, 1, State},
    {"wait-state", 3, {ARG_ADDR, ARG_TEXT, ARG_MS}, 1, WaitState},
    {"click", 1, {ARG_ADDR}, 1, Click},
    {"list", 1, {ARG_ADDR}, 1, List},
    {"tree", 1, {ARG_ADDR}, 1, Tree},
    {"tree-item-rect", 2, {ARG_ADDR, ARG_MS}, 1, TreeItemRect},
    {"progress", 1, {ARG_ADDR}, 1, Progress},
    {"find-child", 1, {ARG_TEXT}, 1, FindChild},
    {"clipboard", 0, {ARG_TEXT}, 0, Clipboard},
    {"wait-clipboard", 2, {ARG_TEXT, ARG_MS}, 0, WaitClipboard},
    {"set-text", 2, {ARG_ADDR, ARG_TEXT}, 1, SetText},
    {"rect", 1, {ARG_ADDR}, 1, Rect},
    {"wait-menu", 1, {ARG_MS}, 0, WaitMenu},
    {"sleep", 1, {ARG_MS}, 0, SleepFor},
    {"file-version", 2, {ARG_TEXT, ARG_TEXT}, 0, FileVersion},
    {"file-icon", 2, {ARG_TEXT, ARG_TEXT}, 0, FileIcon},
    {"load-image", 1, {ARG_TEXT}, 0, LoadImageCommand},
};

static int IsNumber(const char *text) {
  if (!*text || strlen(text) > 9) return 0;
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return 0;
  return 1;
}

static int ArgumentFits(ArgKind kind, const char *arg) {
  switch (kind) {
    case ARG_ADDR:
      return IsNumber(strncmp(arg, "page:", 5) == 0 ? arg + 5 : arg);
    case ARG_MS:
      return IsNumber(arg);
    case ARG_TEXT:
      return 1;
  }
  return 0;
}

/* The command words from argv[first] up to the next ";". */
typedef struct {
  char **words;
  int count;
  const CommandInfo *info;
} Step;

static void PrintError(const Step *step, const char *why) {
  fputs("error:", stdout);
  for (int i = 0; i < step->count; ++i) printf(" %s", step->words[i]);
  printf(": %s\n", why);
}

/* Splits argv into steps and checks each; 0 after printing why on bad
 * usage. */
static int ParseSteps(int argc, char **argv, Step *steps, int *stepCount) {
  int haveTarget = 0, start = 1;
  *stepCount = 0;
  for (int i = 1; i <= argc; ++i) {
    if (i < argc && strcmp(argv[i], ";") != 0) continue;
    Step *step = &steps[(*stepCount)++];
    step->words = &argv[start];
    step->count = i - start;
    step->info = NULL;
    start = i + 1;
    if (step->count == 0) {
      printf("error: empty command before argument %d\n", i);
      return 0;
    }
    for (size_t c = 0; c < sizeof kCommands / sizeof kCommands[0]; ++c)
      if (strcmp(step->words[0], kCommands[c].name) == 0) step->info = &kCommands[c];
    const char *why = NULL;
    if (!step->info)
      why = "unknown command";
    else if (step->count - 1 != step->info->argCount)
      why = "wrong number of arguments";
    else if (step->info->needsTarget && !haveTarget)
      why = "no target window (wait-frame or wait-window first)";
    for (int a = 0; !why && a < step->info->argCount; ++a)
      if (!ArgumentFits(step->info->kinds[a], step->words[1 + a])) why = "bad argument";
    if (why) {
      PrintError(step, why);
      return 0;
    }
    if (step->info->run == WaitFrame || step->info->run == WaitWindow) haveTarget = 1;
  }
  return 1;
}

int main(int argc, char **argv) {
  static Driver driver;
  if (argc < 2) {
    fputs("usage: kiln_driver COMMAND [ARG...] [; COMMAND [ARG...]]...\n", stderr);
    return 2;
  }
  /* Lines end in "\n" alone, whatever the C library's text mode does. */
  _setmode(_fileno(stdout), _O_BINARY);
  Step *steps = calloc((size_t)argc, sizeof *steps);
  int stepCount = 0;
  if (!steps || !ParseSteps(argc, argv, steps, &stepCount)) return 2;
  for (int s = 0; s < stepCount; ++s) {
    if (!steps[s].info->run(&driver, steps[s].words + 1)) {
      PrintError(&steps[s], driver.reason);
      fflush(stdout);
      return 1;
    }
    fflush(stdout);
  }
  return 0;
}
