/*
 * Reads the text, state and items of another process's controls by sending them window messages
 * through Ask. Plain text and numbers come back in the message result or in a local buffer, while
 * list and tree items need a block in the target process: ReadThroughRemote opens the process,
 * hands the block to a reader callback that builds the item text, then releases the block and, on
 * failure, the partial text. ReadTreeItemRect uses the same open and close pair directly. Nothing
 * is kept between calls.
 */
#include "window_reads.h"

#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The limit holds for one message, not for a whole read: a tree walk sends several per item. */
enum { kAnswerMs = 1000 };

/* The answer and the success flag are kept apart because 0 is also a valid answer, such as an
   unchecked box or an empty list. */
static int Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR *result) {
  *result = 0;
  return SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kAnswerMs,
                             result) != 0;
}

void EscapeText(const char *text, char *out, size_t size) {
  size_t at = 0;
  /* Three bytes must be left beyond what is written: two for an escape and one for the terminator.
     With size 8, plain text is cut after 5 characters. The terminator is written in any case, so
     size must be at least 1. */
  for (; *text && at + 3 < size; ++text) {
    const char *escape = *text == '\r'   ? "\\r"
                         : *text == '\n' ? "\\n"
                         : *text == '\t' ? "\\t"
                                         : NULL;
    if (escape) {
      memcpy(out + at, escape, 2);
      at += 2;
    } else {
      out[at++] = *text;
    }
  }
  out[at] = '\0';
}

int ReadText(HWND window, char *text, size_t size) {
  DWORD_PTR length = 0;
  text[0] = '\0';
  /* The system carries WM_GETTEXT's buffer across processes, so a local pointer works here, unlike
     in the list and tree item messages. */
  if (!Ask(window, WM_GETTEXT, size, (LPARAM)text, &length)) return 0;
  text[length < size ? length : size - 1] = '\0';
  return 1;
}

static int IsCheckable(HWND control) {
  char name[32];
  /* Push buttons and group boxes are of class Button too, and BM_GETCHECK gives 0 for them, so
     without the style test below they would read as unchecked. */
  if (!GetClassNameA(control, name, sizeof name) || lstrcmpiA(name, "Button") != 0) return 0;
  switch (GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return 1;
    default:
      return 0;
  }
}

static int HasFocus(HWND control) {
  /* The first member is the structure's size, which GetGUIThreadInfo requires. GetFocus would not
     do, as it sees only the calling thread's own focus. */
  GUITHREADINFO info = {sizeof info, 0, NULL, NULL, NULL, NULL, NULL, NULL, {0, 0, 0, 0}};
  DWORD thread = GetWindowThreadProcessId(control, NULL);
  return GetGUIThreadInfo(thread, &info) && info.hwndFocus == control;
}

int ReadState(HWND control, char *out, size_t size) {
  const char *check = "";
  if (IsCheckable(control)) {
    DWORD_PTR state = 0;
    if (!Ask(control, BM_GETCHECK, 0, 0, &state)) return 0;
    check = state == BST_CHECKED         ? " checked"
            : state == BST_INDETERMINATE ? " indeterminate"
                                         : " unchecked";
  }
  /* A focused, ticked box gives "enabled visible checked focused"; a control that is not checkable
     has no check word at all. */
  snprintf(out, size, "%s %s%s%s", IsWindowEnabled(control) ? "enabled" : "disabled",
           IsWindowVisible(control) ? "visible" : "hidden", check,
           HasFocus(control) ? " focused" : "");
  return 1;
}

int ReadProgress(HWND bar, int *position, int *low, int *high) {
  DWORD_PTR pos = 0, lo = 0, hi = 0;
  /* PBM_GETRANGE returns the low limit for TRUE and the high one for FALSE. The outputs are set
     only after all three answers are in, so a failed read leaves them untouched. */
  if (!Ask(bar, PBM_GETPOS, 0, 0, &pos) || !Ask(bar, PBM_GETRANGE, TRUE, 0, &lo) ||
      !Ask(bar, PBM_GETRANGE, FALSE, 0, &hi))
    return 0;
  *position = (int)pos;
  *low = (int)lo;
  *high = (int)hi;
  return 1;
}

static BOOL IsWow64(HANDLE process) {
  BOOL wow64 = FALSE;
  return IsWow64Process(process, &wow64) && wow64;
}

/* Appends "item: <text>\n" to the text at *items of *used bytes. */
static int AppendItem(char **items, size_t *used, const char *text) {
  char line[kTextMax * 2 + 16];
  /* Escaping at most doubles a character, hence twice kTextMax; the 16 more in line hold "item: ",
     the line feed and the terminator. */
  char escaped[kTextMax * 2];
  EscapeText(text, escaped, sizeof escaped);
  int length = snprintf(line, sizeof line, "item: %s\n", escaped);
  /* On failure the old block stays valid at *items for the caller to free. *used leaves out the
     terminator: "ab" makes a line of 9 bytes, the block grows to 10, and the next line overwrites
     the last one. */
  char *grown = realloc(*items, *used + (size_t)length + 1);
  if (!grown) return 0;
  memcpy(grown + *used, line, (size_t)length + 1);
  *items = grown;
  *used += (size_t)length;
  return 1;
}

/* The list view fills an LVITEMA in its own process, so the item and its
 * text buffer live in memory allocated there; the layout is this build's,
 * hence the check that both processes have the same architecture. */
static const char *ReadItemsThrough(HWND list, HANDLE process, char *remote, char **items) {
  DWORD_PTR count = 0;
  size_t used = 0;
  if (!Ask(list, LVM_GETITEMCOUNT, 0, 0, &count)) return "the window does not answer";
  *items = calloc(1, 1);
  if (!*items) return "out of memory";
  for (DWORD_PTR i = 0; i < count; ++i) {
    char text[kTextMax] = "";
    DWORD_PTR length = 0;
    LVITEMA item;
    memset(&item, 0, sizeof item);
    item.mask = LVIF_TEXT;
    item.iItem = (int)i;
    /* The text buffer follows the structure directly in the remote block, so the size passed by
       ReadListItems must cover both. */
    item.pszText = remote + sizeof item;
    item.cchTextMax = kTextMax;
    if (!WriteProcessMemory(process, remote, &item, sizeof item, NULL))
      return "cannot write to the target process";
    if (!Ask(list, LVM_GETITEMTEXTA, i, (LPARAM)remote, &length))
      return "the window does not answer";
    /* One byte less than the buffer is read, so the zero from its initializer always ends the
       text. */
    if (!ReadProcessMemory(process, remote + sizeof item, text, sizeof text - 1, NULL))
      return "cannot read from the target process";
    if (length < sizeof text) text[length] = '\0';
    if (!AppendItem(items, &used, text)) return "out of memory";
  }
  return NULL;
}

/* Opens the process that owns `window` for reading and writing its memory
 * and allocates `size` bytes there; NULL on success, otherwise why not. */
static const char *OpenRemote(HWND window, size_t size, HANDLE *process, char **remote) {
  /* The handle may be open even when a reason is returned, so callers run CloseRemote on every
     path. */
  DWORD processId = 0;
  *remote = NULL;
  GetWindowThreadProcessId(window, &processId);
  *process = OpenProcess(
      PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION, FALSE,
      processId);
  if (!*process) return "cannot open the target process";
  if (IsWow64(GetCurrentProcess()) != IsWow64(*process))
    return "the target has another architecture than this driver";
  *remote = VirtualAllocEx(*process, NULL, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  return *remote ? NULL : "cannot allocate memory in the target process";
}

static void CloseRemote(HANDLE process, char *remote) {
  /* Freeing needs the handle, so it comes before closing; MEM_RELEASE demands a size of 0. */
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  if (process) CloseHandle(process);
}

typedef const char *(*RemoteReader)(HWND window, HANDLE process, char *remote, char **items);

/* Runs `read` with `size` bytes of memory in the window's process; on
 * failure *items is NULL and the reason is returned. */
static const char *ReadThroughRemote(HWND window, size_t size, RemoteReader read, char **items) {
  HANDLE process = NULL;
  char *remote = NULL;
  *items = NULL;
  const char *why = OpenRemote(window, size, &process, &remote);
  if (!why) why = read(window, process, remote, items);
  CloseRemote(process, remote);
  if (why) {
    free(*items);
    *items = NULL;
  }
  return why;
}

/* The tree items in display order (depth first), the n-th found by `count`
 * down to 0; NULL past the last. */
static HTREEITEM NextInOrder(HWND tree, HTREEITEM item) {
  DWORD_PTR next = 0;
  if (!item) return Ask(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0, &next) ? (HTREEITEM)next : NULL;
  if (Ask(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)item, &next) && next) return (HTREEITEM)next;
  /* With no child, the walk climbs until an ancestor has a next sibling. For A with child B,
     followed by C: B has neither child nor sibling, so its parent A is tried, and A's sibling C is
     next. */
  while (item) {
    if (Ask(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)item, &next) && next) return (HTREEITEM)next;
    if (!Ask(tree, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)item, &next)) return NULL;
    item = (HTREEITEM)next;
  }
  return NULL;
}

static int Depth(HWND tree, HTREEITEM item) {
  int depth = 0;
  DWORD_PTR parent = 0;
  while (Ask(tree, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)item, &parent) && parent) {
    item = (HTREEITEM)parent;
    ++depth;
  }
  return depth;
}

static const char *ReadTreeItemsThrough(HWND tree, HANDLE process, char *remote, char **items) {
  size_t used = 0;
  *items = calloc(1, 1);
  if (!*items) return "out of memory";
  for (HTREEITEM at = NextInOrder(tree, NULL); at; at = NextInOrder(tree, at)) {
    char text[kTextMax] = "";
    char line[kTextMax + 128];
    DWORD_PTR ok = 0;
    TVITEMA item;
    memset(&item, 0, sizeof item);
    item.mask = TVIF_TEXT | TVIF_STATE;
    item.hItem = at;
    item.stateMask = 0xF0FF;
    item.pszText = remote + sizeof item;
    item.cchTextMax = kTextMax;
    if (!WriteProcessMemory(process, remote, &item, sizeof item, NULL))
      return "cannot write to the target process";
    if (!Ask(tree, TVM_GETITEMA, 0, (LPARAM)remote, &ok) || !ok)
      return "the window does not answer";
    /* The control writes the state into the remote copy, so the structure is read back as well as
       the text. */
    if (!ReadProcessMemory(process, remote, &item, sizeof item, NULL) ||
        !ReadProcessMemory(process, remote + sizeof item, text, sizeof text - 1, NULL))
      return "cannot read from the target process";
    /* An empty string padded to twice the depth makes the indent. A state of 0x2030 prints
       "image=2 bold expanded". */
    snprintf(line, sizeof line, "%*s%s image=%u%s%s", 2 * Depth(tree, at), "", text,
             (unsigned)((item.state >> 12) & 0xF), (item.state & TVIS_BOLD) ? " bold" : "",
             (item.state & TVIS_EXPANDED) ? " expanded" : "");
    if (!AppendItem(items, &used, line)) return "out of memory";
  }
  return NULL;
}

const char *ReadTreeItems(HWND tree, char **items) {
  return ReadThroughRemote(tree, sizeof(TVITEMA) + kTextMax, ReadTreeItemsThrough, items);
}

const char *ReadTreeItemRect(HWND tree, int n, RECT *rect) {
  HTREEITEM at = NextInOrder(tree, NULL);
  /* The walk also counts items under collapsed parents, so the n-th item can exist and still have
     no rectangle. */
  for (; at && n > 0; --n) at = NextInOrder(tree, at);
  if (!at) return "no such item";
  HANDLE process = NULL;
  char *remote = NULL;
  const char *why = OpenRemote(tree, sizeof(RECT), &process, &remote);
  DWORD_PTR ok = 0;
  /* TVM_GETITEMRECT takes the item in the rectangle's place. */
  if (!why && !WriteProcessMemory(process, remote, &at, sizeof at, NULL))
    why = "cannot write to the target process";
  if (!why && (!Ask(tree, TVM_GETITEMRECT, TRUE, (LPARAM)remote, &ok) || !ok))
    why = "the item is not shown";
  if (!why && !ReadProcessMemory(process, remote, rect, sizeof *rect, NULL))
    why = "cannot read from the target process";
  CloseRemote(process, remote);
  /* The rectangle arrives in the tree's client coordinates; it is converted to screen coordinates
     as two points, its corners. */
  if (!why) MapWindowPoints(tree, NULL, (POINT *)rect, 2);
  return why;
}

const char *ReadListItems(HWND list, char **items) {
  return ReadThroughRemote(list, sizeof(LVITEMA) + kTextMax, ReadItemsThrough, items);
}
