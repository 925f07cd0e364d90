#include "script/expand.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "script/operation.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "tests/native/script_test_image.h"

namespace kiln {
namespace {

using test::AddText;
using test::FolderCode;
using test::LanguageCode;
using test::VariableCode;

// Binds an image made of `texts` (string references returned by Add) and
// language strings (added with Language), and resets the process state
// expansion reads.
class Expansion : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(Variables, 0, sizeof Variables);
    memset(ExpansionArea, 0x55, sizeof ExpansionArea);
    FolderCodeHook = nullptr;
    FrameHandleHook = nullptr;
    RuntimeFlags[RF_ALL_USERS] = 0;
  }
  void TearDown() override {
    FolderCodeHook = nullptr;
    FrameHandleHook = nullptr;
    test::Unbind();
  }

  int32_t Add(const std::string& text) { return AddText(spec_.strings, text); }
  // Language string k is `text`; returns its reference.
  int32_t Language(const std::string& text) {
    spec_.languages[0].push_back(uint32_t(Add(text)));
    return -int32_t(spec_.languages[0].size());
  }
  void Bind() {
    image_ = test::WriteImage(spec_);
    ASSERT_TRUE(test::BindForTest(image_));
  }
  std::string Expand(int32_t ref) {
    char out[kTextSize];
    memset(out, 0x55, sizeof out);
    EXPECT_EQ(ExpandString(out, ref), out);
    return out;
  }

  test::ImageSpec spec_;
  std::vector<uint8_t> image_;
};

TEST_F(Expansion, LiteralAndEscapedBytes) {
  const struct {
    std::string encoded;
    std::string text;
  } cases[] = {
      {"plain text", "plain text"},
      {"\xFB", "\xFB"},  // 251 stands for itself
      {"a\xFC\xFD"
       "b",
       "a\xFD"
       "b"},  // 252, 253: the byte 253
      {"\xFC\xFC\xFC\xFF", "\xFC\xFF"},
  };
  std::vector<int32_t> refs;
  for (const auto& c : cases) refs.push_back(Add(c.encoded));
  Bind();
  for (size_t i = 0; i < refs.size(); ++i) EXPECT_EQ(Expand(refs[i]), cases[i].text) << i;
  EXPECT_EQ(Expand(0), "");
}

TEST_F(Expansion, CleansOnlyTheDirectoryVariables) {
  std::vector<int32_t> refs;
  for (int n = 0; n < VAR_COUNT; ++n) refs.push_back(Add("<" + VariableCode(n) + ">"));
  Bind();
  for (int n = 0; n < VAR_COUNT; ++n) {
    if (n == VAR_PARENT_WINDOW) continue;
    strcpy(Variables[n], "C:\\Temp\\ ");
    bool cleaned = n >= VAR_INSTALL_DIR && n <= VAR_EXE_PATH;
    EXPECT_EQ(Expand(refs[n]), cleaned ? "<C:\\Temp>" : "<C:\\Temp\\ >") << "variable " << n;
  }
}

TEST_F(Expansion, ParentWindowIsComputedNotRead) {
  int32_t ref = Add("hwnd=" + VariableCode(VAR_PARENT_WINDOW));
  Bind();
  strcpy(Variables[VAR_PARENT_WINDOW], "stale");
  EXPECT_EQ(Expand(ref), "hwnd=0");
  FrameHandleHook = [] { return int32_t(0x000A01F4); };
  EXPECT_EQ(Expand(ref), "hwnd=655860");
  FrameHandleHook = [] { return int32_t(-2); };
  EXPECT_EQ(Expand(ref), "hwnd=-2");
}

TEST_F(Expansion, VariableNumbersOutsideTheArrayGiveNothing) {
  int32_t ref40 = Add("a" + VariableCode(40) + "b");
  int32_t refMax = Add("a" + VariableCode(0x3FFF) + "b");
  Bind();
  EXPECT_EQ(Expand(ref40), "ab");
  EXPECT_EQ(Expand(refMax), "ab");
}

TEST_F(Expansion, OperandBitSevenIsIgnored) {
  // 0x85 0x80 and 0x05 0x80 both carry 5 in their low seven bits.
  int32_t ref = Add(std::string("\xFD\x85\x80") + "|" + "\xFD\x05\x80");
  Bind();
  strcpy(Variables[5], "five");
  EXPECT_EQ(Expand(ref), "five|five");
}

TEST_F(Expansion, NestsLanguageStringsInPlace) {
  int32_t inner = Language("B" + VariableCode(3) + "B");
  int32_t middle = Language("<" + LanguageCode(0) + ">");
  int32_t outer = Add("x" + LanguageCode(1) + "y" + LanguageCode(0));
  Bind();
  strcpy(Variables[3], "v");
  EXPECT_EQ(Expand(inner), "BvB");
  EXPECT_EQ(Expand(middle), "<BvB>");
  EXPECT_EQ(Expand(outer), "x<BvB>yBvB");
  // A language string the tables do not have is the empty item.
  int32_t missing = Add("m" + LanguageCode(2) + "m");
  Bind();
  EXPECT_EQ(Expand(missing), "mm");
}

TEST_F(Expansion, SelfReferenceIsCutOffAtTheDepthBound) {
  int32_t self = Language("a" + LanguageCode(0));
  Language("b" + LanguageCode(2));  // 1 and 2 reach each other
  Language("c" + LanguageCode(1) + "!");
  Bind();
  EXPECT_EQ(Expand(self), std::string(kMaxExpansionDepth + 1, 'a'));
  std::string pair = Expand(-2);
  // One letter a level, and a '!' behind each of the eight levels of 2.
  EXPECT_EQ(pair.size(), size_t(kMaxExpansionDepth + 1 + kMaxExpansionDepth / 2));
  EXPECT_EQ(pair.substr(0, 4), "bcbc");
}

TEST_F(Expansion, EndsAfterItsItemAllowance) {
  // Empty variables: items that write nothing, so only the allowance ends
  // the text.
  std::string items;
  for (int i = 0; i < kMaxExpansionItems - 1; ++i) items += VariableCode(1);
  const int32_t within = Add(items + "END");
  const int32_t beyond = Add(items + VariableCode(1) + "END");
  // Language string k names string k + 1 twice; the last is empty, so
  // string k stands for 2^(15 - k) - 2 nested items that write nothing.
  for (int k = 0; k < 14; ++k) Language(LanguageCode(k + 1) + LanguageCode(k + 1));
  Language("");
  const int32_t shallow = Add(LanguageCode(5) + "END");  // 1023 items
  const int32_t deep = Add(LanguageCode(0) + "END");     // 32,767
  Bind();
  EXPECT_EQ(Expand(within), "END");
  EXPECT_EQ(Expand(beyond), "");
  EXPECT_EQ(Expand(shallow), "END");
  EXPECT_EQ(Expand(deep), "");
  // Each expansion has its own allowance.
  EXPECT_EQ(Expand(within), "END");
}

TEST_F(Expansion, TextIsBoundedAtTheMark) {
  int32_t long_text = Add(std::string(9000, 'q'));
  Bind();
  EXPECT_EQ(Expand(long_text), std::string(8191, 'q'));
  char* area = ExpandString(nullptr, long_text);
  EXPECT_EQ(area, ExpansionArea);
  EXPECT_EQ(strlen(area), 8192u);
}

TEST_F(Expansion, LastItemCrossingTheMarkIsWrittenWhole) {
  int32_t ref = Add(std::string(8191, 'q') + VariableCode(0) + "z");
  Bind();
  memset(Variables[0], 'v', 8191);
  char* area = ExpandString(nullptr, ref);
  EXPECT_EQ(strlen(area), 8191u + 8191u);
  EXPECT_EQ(area[8191], 'v');
  EXPECT_EQ(Expand(ref), std::string(8191, 'q'));
}

TEST_F(Expansion, MayReadTheVariableItIsExpandedInto) {
  int32_t ref = Add("[" + VariableCode(7) + "|" + VariableCode(7) + "]");
  Bind();
  strcpy(Variables[7], "old");
  EXPECT_EQ(ExpandString(Variables[7], ref), Variables[7]);
  EXPECT_STREQ(Variables[7], "[old|old]");
}

// Codes cut short by the terminator end the string; the terminator is
// never taken for an operand, so nothing past it is read.
TEST_F(Expansion, TruncatedCodesEndTheString) {
  const std::string cut[] = {
      "ab\xFC", "ab\xFD", "ab\xFD\x81", "ab\xFE\x1A", "ab\xFF", "ab\xFF\x80",
  };
  std::vector<int32_t> refs;
  for (const std::string& text : cut) refs.push_back(Add(text));
  // What follows each terminator would be read by a faulty reader.
  Add("XYZ");
  Bind();
  for (size_t i = 0; i < refs.size(); ++i) EXPECT_EQ(Expand(refs[i]), "ab") << i;
}

TEST_F(Expansion, StaysInsideAStringBlockThatEndsInACode) {
  // The block's last bytes: a variable code whose operands would be the
  // terminator and whatever follows the block.
  spec_.strings += "\xFD";
  spec_.strings += '\0';
  int32_t last = int32_t(spec_.strings.size()) - 2;
  Bind();
  ASSERT_EQ(uint32_t(last) + 2, StringBlockSize);
  EXPECT_EQ(Expand(last), "");
  EXPECT_EQ(Expand(last + 1), "");
  EXPECT_EQ(Expand(last + 2), "");
}

TEST_F(Expansion, FolderCodesWithoutAHookAreEmpty) {
  int32_t ref = Add("<" + FolderCode(0x1A, 0x1A) + FolderCode(0x80, 0x01) + ">");
  Bind();
  EXPECT_EQ(Expand(ref), "<>");
}

// A stand-in for the shell: a few folders by b1.
void FakeFolders(char* out, uint8_t b1, uint8_t) {
  const char* text = "";
  if (b1 == 0x1A) text = "C:\\Users\\me\\AppData";
  if (b1 == 0x05) text = "C:\\Doc<u>ments\\ ";
  if (b1 == 0x80) text = "";  // a registry value that is missing
  if (b1 == 0x81) text = "D:\\Programs";
  strcpy(out, text);
}

TEST_F(Expansion, FolderItemsAreCompletedAndCleaned) {
  int32_t fallback = Add("E:\\Fallback\\");
  ASSERT_LT(fallback, 128);
  Language("Q");
  const struct {
    std::string encoded;
    std::string text;
  } cases[] = {
      {FolderCode(0x1A, 0x1A),
       "C:\\Users\\me\\AppData\\Microsoft\\Internet Explorer\\Quick Launch"},
      {FolderCode(0x1A, 0x23), "C:\\Users\\me\\AppData"},
      {FolderCode(0x05, 0x05), "C:\\Documents"},
      // Nothing found: no suffix.
      {FolderCode(0x07, 0x1A), ""},
      {FolderCode(0x81, 0x1A), "D:\\Programs\\Microsoft\\Internet Explorer\\Quick Launch"},
      // Registry value missing: b2 as a signed string reference.
      {FolderCode(0x80, uint8_t(fallback)), "E:\\Fallback"},
      {FolderCode(0x80, 0xFF), "Q"},
  };
  std::vector<int32_t> refs;
  for (const auto& c : cases) refs.push_back(Add("[" + c.encoded + "]"));
  Bind();
  FolderCodeHook = FakeFolders;
  for (size_t i = 0; i < refs.size(); ++i)
    EXPECT_EQ(Expand(refs[i]), "[" + cases[i].text + "]") << i;
}

TEST_F(Expansion, RegistryDefaultThatNamesItselfIsBounded) {
  // The default text of code (0x80, r) is string r, which holds the code.
  int32_t self = int32_t(spec_.strings.size());
  Add("d" + FolderCode(0x80, uint8_t(self)));
  Bind();
  FolderCodeHook = FakeFolders;
  EXPECT_EQ(Expand(self), std::string(kMaxExpansionDepth + 1, 'd'));
}

void LongFolder(char* out, uint8_t, uint8_t) {
  memset(out, 'f', kTextSize - 2);
  out[kTextSize - 2] = 0;
}

TEST_F(Expansion, FolderItemIsCutAtTheAreaEnd) {
  int32_t ref = Add(std::string(8191, 'q') + FolderCode(0x1A, 0x1A));
  Bind();
  FolderCodeHook = LongFolder;
  char* area = ExpandString(nullptr, ref);
  // 8191 + 8190 bytes, then room for two bytes of the suffix.
  EXPECT_EQ(strlen(area), size_t(kExpansionAreaSize - 1));
  EXPECT_EQ(std::string(area + kExpansionAreaSize - 4), "f\\M");
}

TEST_F(Expansion, InstructionParameters) {
  int32_t text = Add("[" + VariableCode(0) + "]");
  int32_t path = Add("C:\\a*b\\ ");
  int32_t number = Add(VariableCode(1));
  Bind();
  strcpy(Variables[0], "zero");
  strcpy(Variables[1], "0x1F");
  Operation op = {};
  op.instruction = {0, {text, path, number, -7, text, path}};
  EXPECT_EQ(op.Raw(3), -7);
  EXPECT_EQ(op.Text(0), ParamSlots[0]);
  EXPECT_STREQ(ParamSlots[0], "[zero]");
  EXPECT_EQ(op.Path(1), ParamSlots[1]);
  EXPECT_STREQ(ParamSlots[1], "C:\\ab");
  EXPECT_STREQ(ParamSlots[0], "[zero]");  // each text keeps its own slot
  EXPECT_EQ(op.Int(2), 31);
  // p5 shares the last slot with p4; a chosen slot overrides.
  EXPECT_EQ(op.Path(5), ParamSlots[4]);
  EXPECT_STREQ(ParamSlots[4], "C:\\ab");
  EXPECT_EQ(op.Text(4, 2), ParamSlots[2]);
  EXPECT_STREQ(ParamSlots[2], "[zero]");
  EXPECT_STREQ(ParamSlots[1], "C:\\ab");
}

TEST(ParseInt, FollowsTheNumberSyntax) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"123", 123},
      {"-0x1F", -31},
      {"0x1f", 31},
      {"0X1F", 31},
      {"017", 15},
      {"08", 8},
      {"0", 0},
      {"", 0},
      {"12abc", 12},
      {" 5", 0},
      {"+5", 0},
      {"4294967295", -1},
      {"-", 0},
      {"0x", 0},
      {"0xFFFFFFFF", -1},
      {"-2147483648", INT32_MIN},
      {"019", 1},
      {"0778", 63},
      {"2147483648", INT32_MIN},
      {"0xg", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace kiln
