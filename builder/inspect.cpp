/*
 * Reports on an installer or bare data block in readable text and returns a verdict. Inspect finds
 * the block, checks its sizes and CRC, decodes the stream and walks its length-prefixed records,
 * the first of which is the script image that ImageReport lists. Every stage relies on bounds
 * checked by the one before it, so structural damage ends the report early, while a CRC mismatch
 * is only remembered and the listing goes on. The final result combines the CRC, the listing and
 * ValidateScriptImage.
 */
#include "builder/inspect.h"

#include <stdlib.h>
#include <string.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>

#include "builder/block_reader.h"
#include "builder/bytes.h"
#include "builder/data_block.h"
#include "builder/disassembler.h"
#include "builder/string_encoding.h"
#include "format/datablock_format.h"
#include "format/script_image.h"
#include "script/script_image.h"

namespace kiln::builder {

namespace {

// Formats in a stream of its own, so the hex base and zero fill never leak into the report's
// stream. 255 gives 0x000000FF.
std::string Hex(uint32_t value) {
  std::ostringstream text;
  text << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << value;
  return text.str();
}

// Joins the names of the known bits with single spaces, in table order. Bits outside the table are
// not mentioned, so "none" means no known bit; Inspect prints the number beside it.
std::string FlagNames(uint32_t flags) {
  std::string names;
  const std::pair<uint32_t, const char*> kNames[] = {{DBF_UNINSTALLER, "uninstaller"},
                                                     {DBF_SILENT, "silent"},
                                                     {DBF_NO_CRC, "no_crc"},
                                                     {DBF_FORCE_CRC, "force_crc"}};
  for (const auto& [bit, name] : kNames) {
    if (flags & bit) names += std::string(names.empty() ? "" : " ") + name;
  }
  return names.empty() ? "none" : names;
}

// Lists one decoded script image. It keeps references to the image and the stream, so both must
// outlive it. The List methods read records without bounds checks of their own and may run only
// after Run has checked the block table.
class ImageReport {
 public:
  ImageReport(const std::vector<uint8_t>& image, std::ostream& out) : image_(image), out_(out) {}

  bool Run() {
    // The copy below takes a whole ScriptHeader, so a shorter image has to be turned away first.
    if (image_.size() < sizeof(ScriptHeader)) {
      out_ << "DAMAGED: the script image has " << image_.size() << " bytes, less than its header\n";
      return false;
    }
    ScriptHeader h;
    memcpy(&h, image_.data(), sizeof h);
    bool ok = true;
    out_ << "script header:\n"
         << "  flags                  " << Hex(h.flags) << "\n";
    const char* kBlockNames[BLOCK_COUNT] = {"pages",     "sections", "code", "strings",
                                            "languages", "colors",   "font", "data"};
    // Only the five table blocks have their size multiplied by a count below. Strings, font and
    // data are handled separately. A language table's size comes from the header, as it depends on
    // the number of strings.
    const uint32_t kRecordSizes[BLOCK_COUNT] = {
        sizeof(PageRecord),  sizeof(SectionRecord), sizeof(Instruction), 1,
        h.languageTableSize, sizeof(ControlColors), kLogFontSize,        0};
    out_ << "  blocks (offset, count):\n";
    for (int b = 0; b < BLOCK_COUNT; ++b) {
      out_ << "    " << b << " " << std::left << std::setw(10) << kBlockNames[b] << std::right
           << std::setw(10) << h.blocks[b].offset << std::setw(10) << h.blocks[b].count;
      // The sum is kept in 64 bits: a record size of 0x10000 with a count of 0x10000 would wrap to
      // 0 in 32 bits and pass the check.
      uint64_t end = h.blocks[b].offset;
      if (b == BLOCK_PAGES || b == BLOCK_SECTIONS || b == BLOCK_CODE || b == BLOCK_LANGUAGES ||
          b == BLOCK_COLORS) {
        end += static_cast<uint64_t>(kRecordSizes[b]) * h.blocks[b].count;
      } else if (b == BLOCK_BACKGROUND_FONT) {
        // The font is one fixed-size record, so its count plays no part in the check.
        end += kLogFontSize;
      } else if (b == BLOCK_STRINGS) {
        end += 1;  // at least the empty string
      }
      // The data block's offset and count are printed but not checked against the image. A bad
      // block only clears ok, so the rest of the table is still shown before Run gives up.
      if (b != BLOCK_DATA && end > image_.size()) {
        out_ << "  DAMAGED: outside the image";
        ok = false;
      }
      out_ << "\n";
    }
    // These texts are printed even when a block was just found outside the image. That works
    // because At checks every offset against the image itself and gives an empty text beyond it.
    out_ << "  installDirRegRoot      " << Hex(h.installDirRegRoot) << "\n"
         << "  installDirRegKey       " << RawText(h.installDirRegKey, h) << "\n"
         << "  installDirRegValue     " << RawText(h.installDirRegValue, h) << "\n"
         << "  backgroundTopColor     " << Hex(h.backgroundTopColor) << "\n"
         << "  backgroundBottomColor  " << Hex(h.backgroundBottomColor) << "\n"
         << "  backgroundTextColor    " << Hex(h.backgroundTextColor) << "\n"
         << "  listBackColor          " << h.listBackColor << "\n"
         << "  listTextColor          " << h.listTextColor << "\n"
         << "  languageTableSize      " << h.languageTableSize << "\n"
         << "  licenseBackColor       " << h.licenseBackColor << "\n"
         << "  callbacks             ";
    for (int32_t callback : h.callbacks) out_ << " " << callback;
    out_ << "\n";
    for (int t = 0; t < kInstallTypeCount; ++t) {
      // Zero marks an install type without a name, and its slot is left out.
      if (h.installTypeNames[t] != 0) {
        out_ << "  installTypeNames[" << t << "]   " << Ref(h.installTypeNames[t], h) << "\n";
      }
    }
    out_ << "  defaultInstallDir      " << Ref(h.defaultInstallDir, h) << "\n"
         << "  installDirSuffix       " << Ref(h.installDirSuffix, h) << "\n"
         << "  uninstallerCopyName    " << Ref(h.uninstallerCopyName, h) << "\n"
         << "  uninstallerCopyCommand " << Ref(h.uninstallerCopyCommand, h) << "\n"
         << "  renameFilePath         " << Ref(h.renameFilePath, h) << "\n";
    // The size must be the head plus whole 4-byte string slots: 22 is 10 + 4 * 3 and holds three
    // strings, 23 is refused. A size below the head would make the unsigned subtraction further
    // down wrap, hence the immediate return.
    if (h.languageTableSize < kLanguageTableHeadSize ||
        (h.languageTableSize - kLanguageTableHeadSize) % 4) {
      out_ << "DAMAGED: languageTableSize " << h.languageTableSize << " is not 10 + 4n\n";
      return false;
    }
    if (h.blocks[BLOCK_LANGUAGES].count == 0) {
      out_ << "DAMAGED: no language table\n";
      ok = false;
    }
    // From here on records are read straight from the block offsets, so a single bad block stops
    // the listing.
    if (!ok) return false;
    ListPages(h);
    ListSections(h);
    // The result is kept rather than returned at once, so that the language tables are listed even
    // when the code cannot be read.
    const bool codeOk = ListCode(h);
    const uint32_t strings = (h.languageTableSize - kLanguageTableHeadSize) / 4;
    for (uint32_t j = 0; j < h.blocks[BLOCK_LANGUAGES].count; ++j) {
      // Tables lie back to back, languageTableSize bytes apart.
      const uint8_t* table =
          image_.data() + h.blocks[BLOCK_LANGUAGES].offset + j * h.languageTableSize;
      // The head is read by byte position: a 16-bit id, low byte first, then two 32-bit values at
      // 2 and 6. The bytes 09 04 give id 1033. String offsets follow from the end of the head.
      out_ << "language " << j << ": id " << (table[0] | table[1] << 8) << ", dialog offset "
           << GetI32(table + 2) << ", right to left " << GetI32(table + 6) << ", " << strings
           << " strings\n";
      for (uint32_t k = 0; k < strings; ++k) {
        out_ << "  " << std::setw(4) << k << "  "
             << Text(GetI32(table + kLanguageTableHeadSize + 4 * k), h) << "\n";
      }
    }
    return codeOk;
  }

 private:
  void ListPages(const ScriptHeader& h) {
    static const char* const kKinds[] = {"license",   "components", "directory",
                                         "instfiles", "confirm",    "custom"};
    for (uint32_t i = 0; i < h.blocks[BLOCK_PAGES].count; ++i) {
      PageRecord page;
      memcpy(&page, image_.data() + h.blocks[BLOCK_PAGES].offset + i * sizeof page, sizeof page);
      // Guards the index into kKinds, whose order has to follow the page kind values up to
      // PAGE_CUSTOM.
      const bool known = page.kind >= 0 && page.kind <= PAGE_CUSTOM;
      out_ << "page " << i << ": " << (known ? kKinds[page.kind] : "unknown kind") << ", dialog "
           << page.dialogId << ", code " << page.preCode << "/" << page.showCode << "/"
           << page.leaveCode << ", flags " << Hex(page.flags) << ", caption "
           << Ref(page.caption, h) << "\n";
    }
  }

  void ListSections(const ScriptHeader& h) {
    for (uint32_t i = 0; i < h.blocks[BLOCK_SECTIONS].count; ++i) {
      const uint8_t* record =
          image_.data() + h.blocks[BLOCK_SECTIONS].offset + i * sizeof(SectionRecord);
      const char* name = reinterpret_cast<const char*>(record + offsetof(SectionRecord, name));
      // The name is a fixed field that may fill all kTextSize bytes without a terminator, so its
      // length is bounded by the field.
      out_ << "section " << i << ": \"" << std::string(name, strnlen(name, kTextSize))
           << "\", name ref " << GetI32(record) << ", types " << Hex(GetU32(record + 4))
           << ", flags " << Hex(GetU32(record + 8)) << ", code " << GetI32(record + 12) << " ("
           << GetI32(record + 16) << " instructions), " << GetI32(record + 20) << " KB\n";
    }
  }

  // The code as assembly text; false when it cannot be read.
  bool ListCode(const ScriptHeader& h) {
    // Disassemble gets the whole image and finds the code block by itself. Only
    // std::invalid_argument is reported as damage; other exceptions pass on to the caller.
    out_ << "code (" << h.blocks[BLOCK_CODE].count << " instructions):\n";
    try {
      out_ << Disassemble(image_);
    } catch (const std::invalid_argument& error) {
      out_ << "DAMAGED: " << error.what() << "\n";
      return false;
    }
    return true;
  }

  // The encoded bytes at a BLOCK_STRINGS offset, up to the terminator.
  std::string_view At(uint32_t offset, const ScriptHeader& h) const {
    // Adding in 64 bits keeps a huge offset from wrapping back into the image. The limit is the
    // image's end, not the string block's count, so an unterminated text stops at the last byte.
    // The view points into image_ and copies nothing.
    uint64_t start = static_cast<uint64_t>(h.blocks[BLOCK_STRINGS].offset) + offset;
    if (start >= image_.size()) return {};
    const char* begin = reinterpret_cast<const char*>(image_.data() + start);
    size_t length = strnlen(begin, image_.size() - start);
    return std::string_view(begin, length);
  }

  // For language table slots, which hold plain offsets: a negative one is reported as bad here,
  // whereas Ref takes it as a language string.
  std::string Text(int32_t offset, const ScriptHeader& h) const {
    if (offset < 0) return "<bad offset " + std::to_string(offset) + ">";
    return "\"" + DescribeEncoded(At(static_cast<uint32_t>(offset), h)) + "\"";
  }

  // Shows the stored bytes without DescribeEncoded, for the registry key and value names.
  std::string RawText(uint32_t offset, const ScriptHeader& h) const {
    return std::to_string(offset) + " \"" + std::string(At(offset, h)) + "\"";
  }

  std::string Ref(int32_t ref, const ScriptHeader& h) const {
    // Negative references count language strings from -1: -1 is string 0, -5 is string 4. Widening
    // first lets even the lowest int32_t be negated without overflow.
    if (ref < 0) return "language string " + std::to_string(-static_cast<int64_t>(ref) - 1);
    return std::to_string(ref) + " " + Text(ref, h);
  }

  const std::vector<uint8_t>& image_;
  std::ostream& out_;
};

}  // namespace

bool Inspect(const std::vector<uint8_t>& file, std::ostream& out) {
  size_t offset = 0;
  if (!FindDataBlock(file, offset)) {
    out << "DAMAGED: no data-block header at any multiple of 512\n";
    return false;
  }
  const uint8_t* header = file.data() + offset;
  const uint32_t flags = GetU32(header);
  const uint32_t imageSize = GetU32(header + 20);
  const int32_t blockSize = GetI32(header + 24);
  const bool withCrc = (flags & DBF_NO_CRC) == 0;
  if (offset == 0) {
    out << "bare data block (header at offset 0)\n";
  } else {
    out << "data block at offset " << offset << "\n";
  }
  out << "flags: " << flags << " (" << FlagNames(flags) << ")\n"
      << "script image size: " << imageSize << "\n"
      << "data block size: " << blockSize << " (" << file.size() - offset
      << " bytes from the header to the end of the file)\n";
  const int64_t minimum = sizeof(DataBlockHeader) + (withCrc ? kCrcSize : 0);
  // The signed comparison comes first, so a negative size is refused before the cast to unsigned.
  // Passing it also guarantees that the stream size computed later is not negative.
  if (blockSize < minimum || static_cast<uint64_t>(blockSize) > file.size() - offset) {
    out << "DAMAGED: data block size does not fit the file\n";
    return false;
  }

  CheckedEnd end;
  std::string problem;
  if (!CheckedFileEnd(file, offset, blockSize, end, problem)) {
    out << "DAMAGED: " << problem << "\n";
    return false;
  }
  // A bare block without a certificate table gets no signature line at all.
  if (end.tableSize != 0) {
    out << "signature: certificate table at " << end.tableOffset << ", " << end.tableSize
        << " bytes; the check ends with the data block at " << end.end << "\n";
  } else if (offset != 0) {
    out << "signature: none\n";
  }

  bool ok = true;
  if (withCrc) {
    // A bare block's CRC covers the block alone; an installer's covers the
    // whole file up to its last four bytes, or up to its block's when it
    // was signed.
    const size_t covered = (offset == 0 ? static_cast<size_t>(blockSize) : end.end) - kCrcSize;
    const uint32_t stored = GetU32(file.data() + covered);
    const uint32_t computed = FileCrc32(file.data(), covered);
    if (stored == computed) {
      out << "CRC: ok (" << Hex(computed) << ")\n";
    } else {
      out << "CRC: mismatch (stored " << Hex(stored) << ", computed " << Hex(computed) << ")\n";
      ok = false;
    }
  } else {
    out << "CRC: none\n";
  }
  if (offset != 0 && static_cast<uint64_t>(blockSize) != end.end - offset) {
    out << "note: " << end.end - offset - blockSize << " bytes follow the data block\n";
  }

  std::vector<uint8_t> decoded;
  // What remains of the block after its header and, if present, its trailing CRC.
  const size_t streamSize = blockSize - minimum;
  const uint8_t* stream = header + sizeof(DataBlockHeader);
  // The first byte packs three LZMA settings as (pb * 5 + lp) * 9 + lc: 93 gives lc=3, lp=0, pb=2.
  // A stream too short for this head skips the line and is left to DecodeStream to judge.
  if (streamSize >= kLzmaHeadSize)
    out << "stream: properties " << int(stream[0]) << " (lc=" << stream[0] % 9
        << " lp=" << stream[0] % 45 / 9 << " pb=" << stream[0] / 45 << "), dictionary "
        << GetU32(stream + 1) << " bytes, " << streamSize << " compressed bytes\n";
  if (!DecodeStream(stream, streamSize, decoded, problem)) {
    out << "DAMAGED: " << problem << "\n";
    return false;
  }
  out << "decoded: " << decoded.size() << " bytes\n";

  std::vector<uint8_t> image;
  size_t pos = 0;
  size_t index = 0;
  size_t recordBase = 0;
  out << "records (index, position after the image, length):\n";
  while (pos < decoded.size()) {
    if (decoded.size() - pos < kRecordLengthSize) {
      out << "DAMAGED: " << decoded.size() - pos << " stray bytes at the end of the stream\n";
      return false;
    }
    const uint32_t length = GetU32(decoded.data() + pos);
    // Subtracting from the remaining size avoids an overflow in pos + length; the check above
    // ensures that the subtraction cannot wrap.
    if (length >= kMaxRecordLength || length > decoded.size() - pos - kRecordLengthSize) {
      out << "DAMAGED: record length " << length << " at stream position " << pos
          << " runs past the stream\n";
      return false;
    }
    if (pos == 0) {
      out << "  image " << std::setw(10) << "-" << std::setw(12) << length << "\n";
      image.assign(decoded.begin() + 4, decoded.begin() + 4 + length);
      // Later positions are counted from the end of the image record. With a 100-byte image the
      // base is 104, so the next record is at 0, and if that one holds 50 bytes the one after it
      // is at 54.
      recordBase = 4 + length;
    } else {
      out << "  " << std::setw(5) << index++ << " " << std::setw(10) << pos - recordBase
          << std::setw(12) << length;
      // An uninstaller's block, which write_uninstaller appends to the stub.
      if (IsHeaderAt(decoded.data() + pos + kRecordLengthSize, length))
        out << "  a data block (an uninstaller's)";
      out << "\n";
    }
    pos += kRecordLengthSize + length;
  }
  // With an empty stream the loop never ran and nothing was reported yet. A first record of length
  // zero passes here and meets the size checks that follow.
  if (decoded.empty()) {
    out << "DAMAGED: the stream holds no script image\n";
    return false;
  }
  if (image.size() != imageSize) {
    out << "DAMAGED: the first record has " << image.size() << " bytes, the header says "
        << imageSize << "\n";
    return false;
  }
  const bool listed = ImageReport(image, out).Run();
  // Whatever the listing found, the verdict is the runtime's own.
  const bool accepted = ValidateScriptImage(image.data(), static_cast<uint32_t>(image.size()));
  // When the listing failed, its own message already gives the reason, so the refusal is printed
  // only if it is the sole finding.
  if (listed && !accepted) out << "DAMAGED: the runtime refuses this script image\n";
  return listed && accepted && ok;
}

}  // namespace kiln::builder
