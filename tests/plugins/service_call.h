/* Calls of the services the runtime hands a plug-in (runCode, cleanPath,
 * registerCallback), which the published header declares stdcall: on i686
 * the service itself removes its arguments from the stack. A runtime whose
 * service had another convention would leave the stack moved after the
 * call, which a frame-pointer epilogue hides and a frameless one turns into
 * a jump anywhere. So on i686 the test plug-in calls the services through
 * this thunk, which measures the stack pointer around the call and puts it
 * back; ServiceStackMoved() then tells how many bytes the last call left
 * over (0 when the convention holds). On x86_64 there is one convention and
 * the calls are direct. */
#ifndef KILN_TESTS_PLUGINS_SERVICE_CALL_H
#define KILN_TESTS_PLUGINS_SERVICE_CALL_H

#include "kiln_plugin.h"

#if defined(__i386__)

static int serviceStackMoved;

/* Pushes `second` (when count is 2) and `first`, calls `service` and
 * returns its result. */
static inline INT_PTR CheckedServiceCall(void *service, int count, INT_PTR first, INT_PTR second) {
  INT_PTR result, before, after;
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "cmpl $2, %%eax\n\t"
      "jne 1f\n\t"
      "pushl %%edx\n\t"
      "1:\n\t"
      "pushl %%ecx\n\t"
      "call *%%ebx\n\t"
      "movl %%esp, %%edi\n\t"
      "movl %%esi, %%esp\n\t"
      : "=a"(result), "=&S"(before), "=&D"(after), "+c"(first), "+d"(second)
      : "0"(count), "b"(service)
      : "memory", "cc");
  serviceStackMoved = (int)(before - after);
  return result;
}

#define SERVICE_CALL1(service, a) CheckedServiceCall((void *)(service), 1, (INT_PTR)(a), 0)
#define SERVICE_CALL2(service, a, b) \
  CheckedServiceCall((void *)(service), 2, (INT_PTR)(a), (INT_PTR)(b))
static inline int ServiceStackMoved(void) { return serviceStackMoved; }

#else

#define SERVICE_CALL1(service, a) (service)(a)
#define SERVICE_CALL2(service, a, b) ((INT_PTR)(service)(a, b))
static inline int ServiceStackMoved(void) { return 0; }

#endif

#endif
