// The script image of a fuzz input, bound as a loaded installer's is.
#ifndef KILN_FUZZ_BOUND_IMAGE_H
#define KILN_FUZZ_BOUND_IMAGE_H

#include <stddef.h>
#include <stdint.h>

namespace kiln::fuzz {

// Copies the `size` bytes at `data` into a block of exactly that size, so
// that ASan reports any access past them and code may change them as it
// would its own image, then validates and binds the copy (record base 0,
// no language chosen). Null when the image is refused.
uint8_t* BindImageCopy(const uint8_t* data, size_t size);

// Forgets the bound image and frees its copy.
void ReleaseImage(uint8_t* image);

}  // namespace kiln::fuzz

#endif
