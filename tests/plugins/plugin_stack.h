/* Helpers shared by the test plug-ins: the string stack as the published
 * header describes it, and decimal numbers, without the C library. */
#ifndef KILN_TESTS_PLUGINS_PLUGIN_STACK_H
#define KILN_TESTS_PLUGINS_PLUGIN_STACK_H

#include "kiln_plugin.h"

/* Pops the top text into `out` (KILN_STRING_SIZE bytes); an empty text
 * when the stack is empty. */
static inline void PopText(KilnStackNode **stack, char *out) {
  KilnStackNode *top = *stack;
  out[0] = 0;
  if (!top) return;
  lstrcpynA(out, top->text, KILN_STRING_SIZE);
  *stack = top->next;
  GlobalFree(top);
}

static inline void PushText(KilnStackNode **stack, const char *text) {
  KilnStackNode *node = (KilnStackNode *)GlobalAlloc(GPTR, sizeof(KilnStackNode));
  if (!node) return;
  lstrcpynA(node->text, text, KILN_STRING_SIZE);
  node->next = *stack;
  *stack = node;
}

/* Writes `value` in decimal; returns `out`. */
static inline char *FormatDecimal(char *out, LONGLONG value) {
  char digits[24];
  int n = 0, i = 0;
  ULONGLONG magnitude = value < 0 ? 0 - (ULONGLONG)value : (ULONGLONG)value;
  do {
    digits[n++] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) out[i++] = '-';
  while (n) out[i++] = digits[--n];
  out[i] = 0;
  return out;
}

static inline int ParseDecimal(const char *text) {
  int negative = *text == '-', value = 0;
  if (negative) ++text;
  while (*text >= '0' && *text <= '9') value = value * 10 + (*text++ - '0');
  return negative ? -value : value;
}

static inline void PushDecimal(KilnStackNode **stack, LONGLONG value) {
  char text[24];
  PushText(stack, FormatDecimal(text, value));
}

#endif
