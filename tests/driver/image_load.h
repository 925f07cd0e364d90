/* The load-image command of kiln_driver: an executable mapped by the
 * system's loader as a module, its relocations checked against the file. */
#ifndef KILN_DRIVER_IMAGE_LOAD_H
#define KILN_DRIVER_IMAGE_LOAD_H

#include <stddef.h>

/* Maps the image `path` with LoadLibraryExA (its imports left unresolved,
 * its entry point not called), beside the driver's own image, which has
 * the same preferred address, so the loader must move it. Wine moves an
 * image mapped this way without applying its relocations unless its
 * header marks it as a DLL: mark a copy of an executable so. Writes "moved relocations N wrong M
 * dialog D" into `line`: every relocation entry of the mapped image (N)
 * compared with the file's value moved by the same distance (M differ or
 * point outside the image),
 * and whether dialog D, the first dialog resource, was found.
 * Returns 0 with the cause in `reason` when the image cannot be mapped or
 * read, or stays at its preferred address. */
int LoadImageReport(const char *path, char *line, size_t lineSize, char *reason, size_t reasonSize);

#endif
