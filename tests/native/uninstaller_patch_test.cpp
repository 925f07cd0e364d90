// The walk over an uninstaller's patch record: entries applied in order
// against what the builder produces, the ends of the list, and the entries
// that break out of the record or the stub.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "builder/uninstaller.h"
#include "script/stub_patch.h"

namespace kiln {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Stub(size_t size) {
  Bytes stub(size);
  for (size_t i = 0; i < size; ++i) stub[i] = uint8_t(i * 7 + 3);
  return stub;
}

void AppendU32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// One entry as written, whatever its fields say.
Bytes Entry(uint32_t length, uint32_t offset, size_t bytesPresent) {
  Bytes out;
  AppendU32(out, length);
  AppendU32(out, offset);
  out.insert(out.end(), bytesPresent, 0xEE);
  return out;
}

bool Apply(const Bytes& record, Bytes& stub) {
  return ApplyStubPatches(record.data(), uint32_t(record.size()), stub.data(),
                          uint32_t(stub.size()));
}

TEST(UninstallerPatch, AppliesEntriesInOrderAsTheBuilderDoes) {
  const Bytes original = Stub(1024);  // already a multiple of 512
  std::vector<builder::StubPatch> patches = {
      {0, {'M', 'Z'}},         {100, Bytes(5, 0x11)},
      {100, Bytes(3, 0x22)},    // same offset: the later wins over its 3 bytes
      {600, Bytes(256, 0x33)},  // a length the builder splits in two entries
      {1020, {1, 2, 3, 4}},     // up to the stub's last byte
  };
  Bytes stub = original;
  ASSERT_TRUE(Apply(builder::PatchRecord(patches), stub));
  EXPECT_EQ(stub, builder::PatchedStub(original, patches));
  EXPECT_EQ(stub[100], 0x22);
  EXPECT_EQ(stub[102], 0x22);
  EXPECT_EQ(stub[103], 0x11);
  EXPECT_EQ(stub[855], 0x33);
  EXPECT_EQ(stub[856], original[856]);
}

TEST(UninstallerPatch, ZeroLowByteOrEndOfBufferEndsTheList) {
  const Bytes original = Stub(512);
  struct Case {
    const char* name;
    Bytes record;
  } cases[] = {
      {"terminator only", builder::PatchRecord({})},
      {"empty record", {}},
      {"all zero buffer", Bytes(64, 0)},
      // A length of 256 has a zero low byte: the list ends before it.
      {"length 256", Entry(256, 0, 256)},
  };
  for (const Case& c : cases) {
    Bytes stub = original;
    EXPECT_TRUE(Apply(c.record, stub)) << c.name;
    EXPECT_EQ(stub, original) << c.name;
  }

  // A record that fills its buffer exactly, with no terminator behind it.
  Bytes record = Entry(2, 10, 2);
  Bytes stub = original;
  ASSERT_TRUE(Apply(record, stub));
  EXPECT_EQ(stub[10], 0xEE);
  EXPECT_EQ(stub[11], 0xEE);
  EXPECT_EQ(stub[12], original[12]);
}

TEST(UninstallerPatch, RefusesEntriesOutsideTheRecordOrTheStub) {
  const Bytes original = Stub(512);
  struct Case {
    const char* name;
    Bytes record;
  } cases[] = {
      {"one byte past the stub", Entry(4, 509, 4)},
      {"offset past the stub", Entry(1, 513, 1)},
      {"offset plus length wraps", Entry(2, 0xFFFFFFFFu, 2)},
      {"bytes past the record", Entry(5, 0, 4)},
      {"length far past the record", Entry(0x7FFFFF01u, 0, 8)},
      {"header cut by the record's end", Bytes{3, 0, 0, 0, 10, 0}},
  };
  for (const Case& c : cases) {
    Bytes stub = original;
    EXPECT_FALSE(Apply(c.record, stub)) << c.name;
  }

  // A bad entry after a good one still refuses the record.
  Bytes record = Entry(1, 0, 1);
  Bytes bad = Entry(2, 511, 2);
  record.insert(record.end(), bad.begin(), bad.end());
  Bytes stub = original;
  EXPECT_FALSE(Apply(record, stub));
}

}  // namespace
}  // namespace kiln
