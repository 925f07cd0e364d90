/* Resource and control ids of driver_target, shared with its .rc file. */
#ifndef KILN_TESTS_DRIVER_TARGET_H
#define KILN_TESTS_DRIVER_TARGET_H

#define IDD_TARGET_FRAME 100
#define IDD_TARGET_PAGE 101

/* The frame: Next is IDOK (1), Cancel IDCANCEL (2), Back 3, and the hidden
 * static the driver recognises the frame by. */
#define IDC_BACK 3
#define IDC_FRAME_MARKER 1018
/* The page. */
#define IDC_PROGRESS 1004
#define IDC_HEADLINE 1006
#define IDC_ITEMS 1016
#define IDC_SHORTCUT 1034
#define IDC_COPY 1035

#endif
