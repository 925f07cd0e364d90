// The resumable LZMA1 step over streams from the builder's encoder: any
// split of the input and any dictionary size, down to one that the output
// wraps around many times, give the same bytes; the end is reported once,
// and bad heads are refused.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <random>
#include <vector>

#include "builder/lzma_stream.h"
#include "datablock/stream_decoder.h"

namespace kiln {
namespace {

using builder::CompressStream;

// Text-like bytes that compress well, with some noise so that literals,
// matches and repeated matches all occur.
std::vector<uint8_t> SampleData(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  static const char kWords[][8] = {"setup ", "file ", "kiln ", "data ", "\r\n", "block "};
  std::vector<uint8_t> out;
  while (out.size() < n) {
    if (random() % 8 == 0) {
      out.push_back(uint8_t(random()));
    } else {
      for (const char* w = kWords[random() % 6]; *w && out.size() < n; ++w) out.push_back(*w);
    }
  }
  return out;
}

// Decodes `stream` feeding `inStep` input bytes per call, until the stream
// has ended. Fails the test on an error, when no progress is made, or when
// a call decodes more than the dictionary holds.
std::vector<uint8_t> DecodeAll(const std::vector<uint8_t>& stream, size_t inStep) {
  ResetDecoder();
  std::vector<uint8_t> out;
  size_t at = 0;
  int idle = 0;
  while (!Decoder.ended) {
    size_t give = std::min(inStep, stream.size() - at);
    Decoder.nextIn = stream.data() + at;
    Decoder.availIn = uint32_t(give);
    int r = DecodeStep();
    EXPECT_EQ(r, DECODE_OK);
    if (r != DECODE_OK) break;
    size_t consumed = give - Decoder.availIn;
    at += consumed;
    // Until the stream head is complete there is no dictionary and no output.
    if (Decoder.outputSize != 0) {
      EXPECT_LE(Decoder.output + Decoder.outputSize, Decoder.lzma.dic + Decoder.lzma.dicBufSize);
      out.insert(out.end(), Decoder.output, Decoder.output + Decoder.outputSize);
    }
    idle = (consumed || Decoder.outputSize) ? 0 : idle + 1;
    if (idle > 2) {
      ADD_FAILURE() << "no progress at input " << at;
      break;
    }
  }
  EXPECT_EQ(at, stream.size()) << "the end marker ends the input";
  return out;
}

TEST(StreamDecoder, AnySplitOfTheInputGivesTheSameBytes) {
  const std::vector<uint8_t> data = SampleData(70000, 1);
  const std::vector<uint8_t> stream = CompressStream(data);
  for (size_t step : {stream.size(), size_t(1), size_t(3), size_t(16384)}) {
    EXPECT_EQ(DecodeAll(stream, step), data) << "pieces of " << step;
  }
}

// The smallest dictionary the builder writes: the output wraps around it
// some seventeen times, in the middle of a call or at its end.
TEST(StreamDecoder, OutputWrapsAroundASmallDictionary) {
  const std::vector<uint8_t> data = SampleData(70000, 8);
  const std::vector<uint8_t> stream = CompressStream(data, 4096);
  for (size_t step : {stream.size(), size_t(1), size_t(7), size_t(1000)}) {
    EXPECT_EQ(DecodeAll(stream, step), data) << "pieces of " << step;
  }
}

TEST(StreamDecoder, EmptyAndLargeStreams) {
  EXPECT_TRUE(DecodeAll(CompressStream({}), 1).empty());
  const std::vector<uint8_t> big = SampleData(3 << 20, 2);
  EXPECT_EQ(DecodeAll(CompressStream(big), 16384), big);
}

TEST(StreamDecoder, HeadSplitAcrossCallsAndCalls) {
  const std::vector<uint8_t> data = SampleData(1000, 3);
  const std::vector<uint8_t> stream = CompressStream(data);
  ResetDecoder();
  // The head byte by byte: nothing is produced, every byte is taken.
  for (size_t i = 0; i < 5; ++i) {
    Decoder.nextIn = stream.data() + i;
    Decoder.availIn = 1;
    ASSERT_EQ(DecodeStep(), DECODE_OK);
    EXPECT_EQ(Decoder.availIn, 0u);
    EXPECT_EQ(Decoder.outputSize, 0u);
  }
  Decoder.nextIn = stream.data() + 5;
  Decoder.availIn = uint32_t(stream.size() - 5);
  ASSERT_EQ(DecodeStep(), DECODE_OK);
  EXPECT_TRUE(Decoder.ended);
  EXPECT_EQ(std::vector<uint8_t>(Decoder.output, Decoder.output + Decoder.outputSize), data);
}

TEST(StreamDecoder, AfterTheEndNothingMoves) {
  const std::vector<uint8_t> stream = CompressStream(SampleData(500, 4));
  ResetDecoder();
  Decoder.nextIn = stream.data();
  Decoder.availIn = uint32_t(stream.size());
  ASSERT_EQ(DecodeStep(), DECODE_OK) << "the call that decodes the marker";
  ASSERT_TRUE(Decoder.ended);
  EXPECT_EQ(Decoder.outputSize, 500u);

  uint8_t extra[4] = {1, 2, 3, 4};
  Decoder.nextIn = extra;
  Decoder.availIn = 4;
  EXPECT_EQ(DecodeStep(), DECODE_ENDED);
  EXPECT_EQ(DecodeStep(), DECODE_ENDED);
  EXPECT_EQ(Decoder.nextIn, extra);
  EXPECT_EQ(Decoder.availIn, 4u);
  EXPECT_EQ(Decoder.outputSize, 0u);
}

// Runs one step over the whole of `stream`.
int StepOver(std::vector<uint8_t>& stream) {
  ResetDecoder();
  Decoder.nextIn = stream.data();
  Decoder.availIn = uint32_t(stream.size());
  return DecodeStep();
}

TEST(StreamDecoder, BadHeadsAndDataAreErrors) {
  const std::vector<uint8_t> good = CompressStream(SampleData(5000, 5));

  for (int props : {225, 226, 240, 255}) {
    std::vector<uint8_t> stream = good;
    stream[0] = uint8_t(props);
    EXPECT_LT(StepOver(stream), 0) << props;
  }
  // The range coder's first byte is always 0.
  std::vector<uint8_t> stream = good;
  stream[5] = 0x80;
  EXPECT_LT(StepOver(stream), 0);

  // A dictionary above the limit is refused before anything is reserved.
  const uint32_t savedLimit = DictionaryLimit;
  DictionaryLimit = 1 << 20;
  stream = CompressStream(SampleData(5000, 5), 2 << 20);
  EXPECT_LT(StepOver(stream), 0);
  stream = CompressStream(SampleData(5000, 5), 1 << 20);
  EXPECT_EQ(StepOver(stream), DECODE_OK);
  DictionaryLimit = savedLimit;
  // The limit in force by default refuses the largest heads.
  stream[1] = stream[2] = stream[3] = stream[4] = 0xFF;
  EXPECT_LT(StepOver(stream), 0);
}

TEST(StreamDecoder, ResetStartsAFreshStream) {
  const std::vector<uint8_t> first = SampleData(3000, 6), second = SampleData(4000, 7);
  std::vector<uint8_t> a = CompressStream(first), b = CompressStream(second);
  // Abandon the first stream half-way, then decode another one whole.
  a.resize(a.size() / 2);
  ASSERT_EQ(StepOver(a), DECODE_OK);
  ASSERT_FALSE(Decoder.ended);
  ASSERT_EQ(StepOver(b), DECODE_OK);
  EXPECT_TRUE(Decoder.ended);
  EXPECT_EQ(std::vector<uint8_t>(Decoder.output, Decoder.output + Decoder.outputSize), second);
}

}  // namespace
}  // namespace kiln
