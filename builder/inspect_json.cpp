/*
 * Gathers the findings about a data block into one JSON object. ReadBlock does the work on the
 * file, and InspectJson copies its results into the report step by step. ImageJson adds the
 * contents of the script image, but only once ValidateScriptImage has accepted it, because it
 * reads without bounds checks on the blocks. Each failure leaves through Damaged, which keeps
 * whatever was gathered up to then.
 */
#include "builder/inspect_json.h"

#include <string.h>

#include <string>

#include "builder/block_reader.h"
#include "builder/bytes.h"
#include "builder/code_page.h"
#include "builder/data_block.h"
#include "builder/string_encoding.h"
#include "format/datablock_format.h"
#include "format/script_image.h"
#include "script/script_image.h"

namespace kiln::builder {

namespace {

using nlohmann::json;

// Reads a validated script image: every block lies inside it.
class ImageJson {
 public:
  // The header must be copied before anything else, since LanguageAt and At find their blocks
  // through header_. The image is held by reference and has to outlive this object.
  explicit ImageJson(const std::vector<uint8_t>& image) : image_(image) {
    memcpy(&header_, image.data(), sizeof header_);
    // Without language tables codePage_ keeps its initial 1252, and count - 1 is never computed
    // from zero.
    const BlockRef languages = header_.blocks[BLOCK_LANGUAGES];
    // Texts outside the tables are in the code page of the last table,
    // the one the runtime falls back on.
    if (languages.count > 0)
      codePage_ = DefaultCodePage(LanguageAt(languages.count - 1).languageId);
  }

  // Builds the image's part of the report as an object of its own, which InspectJson merges into
  // the top level.
  json Report() const {
    json report;
    report["header"] = {
        {"flags", Num(header_.flags)},
        {"defaultInstallDir", Text(header_.defaultInstallDir)},
        {"installDirSuffix", Text(header_.installDirSuffix)},
        {"installDirRegistry",
         {{"root", Num(header_.installDirRegRoot)},
          {"key", Raw(header_.installDirRegKey)},
          {"value", Raw(header_.installDirRegValue)}}},
        {"callbacks", Callbacks()},
    };
    // Set as an empty array first, so that an image without pages yields [] instead of a missing
    // key; the other lists do the same.
    report["pages"] = json::array();
    for (uint32_t i = 0; i < header_.blocks[BLOCK_PAGES].count; ++i) {
      PageRecord page;
      memcpy(&page, At(BLOCK_PAGES, i * sizeof page), sizeof page);
      report["pages"].push_back({{"kind", Num(page.kind)},
                                 {"dialogId", Num(page.dialogId)},
                                 {"flags", Num(page.flags)},
                                 {"caption", Text(page.caption)},
                                 {"pageText", Text(page.pageText)}});
    }
    report["sections"] = json::array();
    for (uint32_t i = 0; i < header_.blocks[BLOCK_SECTIONS].count; ++i) {
      SectionRecord section;
      memcpy(&section, At(BLOCK_SECTIONS, i * sizeof section), sizeof section);
      // The conversion reads up to a terminator, which a full name field lacks. Forcing one costs
      // such a name its last byte.
      section.name[kTextSize - 1] = 0;
      report["sections"].push_back({{"name", ToUtf8(section.name, codePage_)},
                                    {"flags", Num(section.flags)},
                                    {"installTypes", Num(section.installTypes)},
                                    {"codeStart", Num(section.codeStart)},
                                    {"instructionCount", Num(section.instructionCount)},
                                    {"sizeKb", Num(section.sizeKb)}});
    }
    report["instructions"] = Num(header_.blocks[BLOCK_CODE].count);
    report["languages"] = json::array();
    for (uint32_t j = 0; j < header_.blocks[BLOCK_LANGUAGES].count; ++j) {
      const LanguageTable table = LanguageAt(j);
      // Each table's strings are read in the code page of its own language, unlike the header,
      // page and section texts, which use codePage_.
      const int codePage = DefaultCodePage(table.languageId);
      json strings = json::array();
      const uint32_t count = (header_.languageTableSize - kLanguageTableHeadSize) / 4;
      for (uint32_t k = 0; k < count; ++k) {
        // With tables of 22 bytes and a 10-byte head, string 2 of table 1 is at 22 + 10 + 8 = 40
        // from the start of the block.
        const uint8_t* slot =
            At(BLOCK_LANGUAGES, j * header_.languageTableSize + kLanguageTableHeadSize + 4 * k);
        strings.push_back(Text(GetI32(slot), codePage));
      }
      report["languages"].push_back({{"id", Num(table.languageId)},
                                     {"codePage", codePage},
                                     {"dialogOffset", Num(table.dialogOffset)},
                                     {"rightToLeft", Num(table.rightToLeft)},
                                     {"strings", strings}});
    }
    return report;
  }

 private:
  // The records are packed: their fields are copied out, never bound to a
  // reference.
  static int64_t Num(int64_t value) { return value; }
  // Every slot is listed, so a callback's position in the array is its slot number.
  json Callbacks() const {
    json slots = json::array();
    for (int slot = 0; slot < CB_COUNT; ++slot) slots.push_back(Num(header_.callbacks[slot]));
    return slots;
  }

  // Checks nothing: block and offset must come from the validated header and its counts.
  const uint8_t* At(int block, size_t offset) const {
    return image_.data() + header_.blocks[block].offset + offset;
  }
  LanguageTable LanguageAt(uint32_t j) const {
    LanguageTable table;
    // Tables are languageTableSize apart, not sizeof table, because the string offsets follow each
    // head.
    memcpy(&table, At(BLOCK_LANGUAGES, j * header_.languageTableSize), sizeof table);
    return table;
  }
  // The encoded string at `ref` in the builder's text syntax; a language
  // string as $(L:n).
  std::string Text(int32_t ref, int codePage = -1) const {
    // -1 becomes $(L:0) and -3 becomes $(L:2). The language string is named, not looked up, as its
    // text differs from table to table.
    if (ref < 0) return "$(L:" + std::to_string(-ref - 1) + ")";
    // A negative codePage, the default, selects codePage_.
    return ToUtf8(DescribeEncoded(Raw(ref)), codePage < 0 ? codePage_ : codePage);
  }
  std::string Raw(uint32_t ref) const {
    const BlockRef strings = header_.blocks[BLOCK_STRINGS];
    // The string block's count is its size in bytes. A reference at or past it gives an empty
    // text, and with a count of 100 a string at 98 is read for two bytes at most.
    if (ref >= strings.count) return "";
    const char* text = reinterpret_cast<const char*>(At(BLOCK_STRINGS, ref));
    return std::string(text, strnlen(text, strings.count - ref));
  }

  const std::vector<uint8_t>& image_;
  ScriptHeader header_;
  int codePage_ = 1252;
};

// Takes the report by value and returns it with the verdict added, so the keys already set stay in
// the result.
json Damaged(json report, const std::string& problem) {
  report["ok"] = false;
  report["problem"] = problem;
  return report;
}

}  // namespace

json InspectJson(const std::vector<uint8_t>& file) {
  json report = json::object();
  BlockContents contents;
  std::string problem;
  size_t found = 0;
  // Without a header there is nothing to describe, so the result holds only the verdict and the
  // problem. The offset reported later comes from contents, not from found.
  if (!FindDataBlock(file, found))
    return Damaged(report, "no data-block header at any multiple of 512");
  // The result is not acted on until the header fields, signature and CRC are in the report, so a
  // block that fails to decode still shows them.
  const bool read = ReadBlock(file, contents, problem);
  report["offset"] = contents.offset;
  report["bare"] = contents.offset == 0;
  report["flags"] = contents.flags;
  report["scriptImageSize"] = contents.imageSize;
  report["dataBlockSize"] = contents.blockSize;
  // Null stands for no certificate table, so the key is present either way; crc follows the same
  // rule.
  report["signature"] = nullptr;
  if (contents.end.tableSize != 0) {
    report["signature"] = {{"table", contents.end.tableOffset},
                           {"size", contents.end.tableSize},
                           {"checked_end", contents.end.end}};
  }
  if (contents.hasCrc) {
    report["crc"] = {{"stored", contents.storedCrc},
                     {"computed", contents.computedCrc},
                     {"ok", contents.storedCrc == contents.computedCrc}};
  } else {
    report["crc"] = nullptr;
  }
  if (!read) return Damaged(report, problem);
  report["decodedSize"] = contents.decodedSize;
  report["records"] = json::array();
  for (size_t i = 0; i < contents.records.size(); ++i) {
    const std::vector<uint8_t>& bytes = contents.records[i].bytes;
    report["records"].push_back({{"index", i},
                                 {"position", contents.records[i].position},
                                 {"length", bytes.size()},
                                 {"uninstaller", IsHeaderAt(bytes.data(), bytes.size())}});
  }
  const std::vector<uint8_t>& image = contents.image;
  // A mismatch is held back until the image has been added, so the caller gets the full listing
  // with it. If the image is refused as well, that is the problem reported.
  const bool ok = !contents.hasCrc || contents.storedCrc == contents.computedCrc;
  if (!ValidateScriptImage(image.data(), static_cast<uint32_t>(image.size())))
    return Damaged(report, "the runtime refuses this script image");
  report.update(ImageJson(image).Report());
  if (!ok) return Damaged(report, "the CRC does not match");
  report["ok"] = true;
  return report;
}

}  // namespace kiln::builder
