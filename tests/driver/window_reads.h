/* Reads of another process's windows for the test driver. Every message
 * goes through SendMessageTimeoutA: a read that the window does not answer
 * in time fails, so that callers can treat it as "not yet". */
#ifndef KILN_TESTS_DRIVER_WINDOW_READS_H
#define KILN_TESTS_DRIVER_WINDOW_READS_H

#include <windows.h>

enum { kTextMax = 4096 };

/* Copies `text` to `out`, writing carriage return, line feed and tab as
 * \r, \n and \t; cut to fit `size`. */
void EscapeText(const char *text, char *out, size_t size);

/* The window's text (WM_GETTEXT); 0 when it did not answer. */
int ReadText(HWND window, char *text, size_t size);

/* The control's state words (see kiln_driver.c); 0 when it did not
 * answer. */
int ReadState(HWND control, char *out, size_t size);

/* Position and range of a progress bar; 0 when it did not answer. */
int ReadProgress(HWND bar, int *position, int *low, int *high);

/* The items of a list view, first column, as "item: <text>\n" lines in a
 * malloc'd text at *items; NULL on success, otherwise why it failed. */
const char *ReadListItems(HWND list, char **items);

/* The items of a tree view in display order, as "item: <indent><text>
 * image=<state image>[ bold][ expanded]" lines, two blanks of indent per
 * level; NULL on success, otherwise why it failed. */
const char *ReadTreeItems(HWND tree, char **items);
/* The screen rectangle of the text of the n-th item (0-based, display
 * order). */
const char *ReadTreeItemRect(HWND tree, int n, RECT *rect);

#endif
