// The code of a script image written back as assembly text (see
// assembler.h), for reading and for feeding to Assemble again.
//
// Every instruction that a jump names, and every entry point (callbacks,
// page code, section code), gets a label L<code index>; a comment line
// before an entry point's label says who enters there. Texts are written
// back from their encoded bytes. An instruction that the syntax cannot
// carry exactly (an unknown opcode, a parameter that its operation does not
// read but that is not 0, a variable beyond 39, a string reference outside
// the string block, ...) comes out as `.raw` with plain numbers, so that
// assembling the text gives the same instructions again.
#ifndef KILN_BUILDER_DISASSEMBLER_H
#define KILN_BUILDER_DISASSEMBLER_H

#include <stdint.h>

#include <string>
#include <vector>

namespace kiln::builder {

// `image` is a whole script image (the first record of the stream).
// Throws std::invalid_argument when its header, code block or string block
// does not lie inside it.
std::string Disassemble(const std::vector<uint8_t>& image);

}  // namespace kiln::builder

#endif
