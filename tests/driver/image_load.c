/*
 * Checks how the system loader relocated an image by holding two views of it: the raw file bytes
 * and the mapped module. The relocation table is walked in the mapped view, and each address it
 * names is translated to a file offset so the value before the move can be compared with the value
 * after it. Mismatches are counted and reported, and do not make the call fail.
 */
#include "image_load.h"

#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The whole file, or NULL. */
static unsigned char *ReadWhole(const char *path, DWORD *size) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return NULL;
  *size = GetFileSize(file, NULL);
  unsigned char *bytes = *size != INVALID_FILE_SIZE ? (unsigned char *)malloc(*size) : NULL;
  DWORD read = 0;
  /* A short read counts as failure, so a non-null result holds exactly *size bytes, which the
     caller frees. */
  if (bytes && !(ReadFile(file, bytes, *size, &read, NULL) && read == *size)) {
    free(bytes);
    bytes = NULL;
  }
  CloseHandle(file);
  return bytes;
}

/* The file offset of `rva` per the file's own section table, or 0. */
static DWORD FileOffset(const IMAGE_NT_HEADERS *headers, DWORD rva, DWORD width) {
  /* With a section at 0x1000 whose raw data starts at 0x400, rva 0x1010 gives 0x410. All `width`
     bytes must lie in the raw data. */
  const IMAGE_SECTION_HEADER *section = IMAGE_FIRST_SECTION(headers);
  for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++section) {
    if (rva >= section->VirtualAddress &&
        rva + width <= section->VirtualAddress + section->SizeOfRawData)
      return section->PointerToRawData + (rva - section->VirtualAddress);
  }
  return 0;
}

int LoadImageReport(const char *path, char *line, size_t lineSize, char *reason,
                    size_t reasonSize) {
  DWORD fileSize = 0;
  unsigned char *file = ReadWhole(path, &fileSize);
  if (!file) {
    snprintf(reason, reasonSize, "cannot read %s (%lu)", path, GetLastError());
    return 0;
  }
  HMODULE module = LoadLibraryExA(path, NULL, DONT_RESOLVE_DLL_REFERENCES);
  if (!module) {
    snprintf(reason, reasonSize, "cannot map %s (%lu)", path, GetLastError());
    free(file);
    return 0;
  }
  const IMAGE_NT_HEADERS *headers =
      (const IMAGE_NT_HEADERS *)(file + ((const IMAGE_DOS_HEADER *)file)->e_lfanew);
  const uintptr_t base = (uintptr_t)module;
  /* Unsigned, so a move to a lower address wraps here and wraps back when added to a stored value. */
  const uintptr_t delta = base - (uintptr_t)headers->OptionalHeader.ImageBase;
  const IMAGE_DATA_DIRECTORY directory =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
  long relocations = 0, wrong = 0;
  for (DWORD at = 0; at + sizeof(IMAGE_BASE_RELOCATION) <= directory.Size;) {
    const IMAGE_BASE_RELOCATION *block =
        (const IMAGE_BASE_RELOCATION *)(base + directory.VirtualAddress + at);
    /* A size below the header's, such as zero, would keep the loop from advancing. */
    if (block->SizeOfBlock < sizeof *block) break;
    const WORD *entries = (const WORD *)(block + 1);
    const DWORD count = (block->SizeOfBlock - sizeof *block) / sizeof(WORD);
    for (DWORD i = 0; i < count; ++i) {
      /* The top four bits are the kind, the low twelve the offset in the block's page: 0x3A10 is
         kind 3, offset 0xA10. */
      const int kind = entries[i] >> 12;
      if (kind == IMAGE_REL_BASED_ABSOLUTE) continue;
      const DWORD rva = block->VirtualAddress + (entries[i] & 0xFFF);
      const DWORD width = kind == IMAGE_REL_BASED_DIR64 ? 8 : 4;
      const DWORD offset = FileOffset(headers, rva, width);
      uint64_t stored = 0, loaded = 0;
      if (offset) memcpy(&stored, file + offset, width);
      memcpy(&loaded, (const void *)(base + rva), width);
      const uint64_t mask = width == 8 ? ~0ull : 0xFFFFFFFFull;
      ++relocations;
      /* Stored 0x401234 with preferred base 0x400000 gives 0x1234; an address below the base wraps
         to a huge value and fails the same test. */
      const uint64_t target = (stored - headers->OptionalHeader.ImageBase) & mask;
      if (!offset || ((stored + delta) & mask) != loaded ||
          target > headers->OptionalHeader.SizeOfImage)
        ++wrong;
    }
    at += block->SizeOfBlock;
  }
  int dialog = 0;
  for (int id = 100; id < 120 && !dialog; ++id)
    if (FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5))) dialog = id;
  FreeLibrary(module);
  free(file);
  if (delta == 0) {
    snprintf(reason, reasonSize, "%s stayed at its preferred address", path);
    return 0;
  }
  snprintf(line, lineSize, "moved relocations %ld wrong %ld dialog %d", relocations, wrong, dialog);
  return 1;
}
