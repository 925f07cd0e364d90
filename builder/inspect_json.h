// `kiln inspect --json`: what `kiln inspect` reports, as one JSON object
// for programs: the data block's place, flags, sizes and CRC, the records,
// the script header, pages, sections and language tables (texts in UTF-8,
// read in each table's code page) and the verdict.
#ifndef KILN_BUILDER_INSPECT_JSON_H
#define KILN_BUILDER_INSPECT_JSON_H

#include <stdint.h>

#include <nlohmann/json.hpp>
#include <vector>

namespace kiln::builder {

// Never throws for a damaged file: "ok" is false and "problem" says why.
nlohmann::json InspectJson(const std::vector<uint8_t>& file);

}  // namespace kiln::builder

#endif
