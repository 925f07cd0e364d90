// Assembles text into a fresh script image and reads its code back the way
// the loader does: the code and string blocks through the block table.
#ifndef KILN_TESTS_NATIVE_BUILDER_ASM_SUPPORT_H
#define KILN_TESTS_NATIVE_BUILDER_ASM_SUPPORT_H

#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "builder/assembler.h"
#include "builder/script_builder.h"
#include "format/script_image.h"
#include "tests/native/image_reader.h"

namespace kiln::builder::asm_test {

struct Image : test::ImageReader {
  Assembly assembly;

  std::vector<Instruction> Code() const {
    std::vector<Instruction> code(BlockCount(BLOCK_CODE));
    if (!code.empty()) {
      memcpy(code.data(), &bytes.at(BlockOffset(BLOCK_CODE)), code.size() * sizeof(Instruction));
    }
    return code;
  }
  // The code block's bytes, for comparing two images.
  std::vector<uint8_t> CodeBytes() const {
    const auto begin = bytes.begin() + BlockOffset(BLOCK_CODE);
    return std::vector<uint8_t>(begin, begin + BlockCount(BLOCK_CODE) * sizeof(Instruction));
  }
};

inline Image AssembleImage(std::string_view source, const AssemblyOptions& options = {}) {
  ScriptBuilder script;
  Image image;
  image.assembly = Assemble(source, script, options);
  image.bytes = script.Build();
  return image;
}

}  // namespace kiln::builder::asm_test

#endif
