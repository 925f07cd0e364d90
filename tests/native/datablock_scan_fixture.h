// ScanDataBlock run over a file held in memory.
#ifndef KILN_TESTS_NATIVE_DATABLOCK_SCAN_FIXTURE_H
#define KILN_TESTS_NATIVE_DATABLOCK_SCAN_FIXTURE_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "datablock/header_scan.h"
#include "tests/native/datablock_memory_io.h"

namespace kiln {

// Each Scan presents a fresh file to ScanDataBlock through the fixture's io and leaves the outcome
// in result.
class ScanTest : public ::testing::Test {
 protected:
  test_io::MemoryIo io;
  ScanResult result;

  // Call counts carry over between scans, so failure numbers keep counting unless ResetCounts runs
  // first.
  bool Scan(const std::vector<uint8_t>& file, uint32_t startupFlags = 0) {
    io.own = file;
    io.ownPos = 0;
    io.Install();
    return ScanDataBlock(uint32_t(file.size()), startupFlags, &result);
  }
};

}  // namespace kiln

#endif
