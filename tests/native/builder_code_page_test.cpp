// Language texts are written in UTF-8 and stored in the code page of their
// language table.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "builder/code_page.h"
#include "builder/disassembler.h"
#include "format/script_image.h"
#include "tests/native/builder_project_support.h"
#include "tests/native/image_reader.h"

namespace kiln::builder {
namespace {

class LanguageCodePage : public ProjectFolder, protected test::ImageReader {};

TEST_F(LanguageCodePage, StringsAreStoredInTheirTablesCodePage) {
  bytes = Load(R"toml(
[[language]]
id = 2052
strings = ["安装", "下一步 $(L:0)", "￥麫"]
[[language]]
id = 1033
strings = ["Café", "Next", "plain"]
[[language]]
id = 1049
code_page = 1251
strings = ["Установка", "b", "c"]
)toml")
              .scriptImage;
  // 936: GBK double bytes; a byte 252..255 would be escaped by 252, and
  // the language-string code stays a code.
  EXPECT_EQ(LanguageString(0, 0), "\xB0\xB2\xD7\xB0");
  EXPECT_EQ(LanguageString(0, 1).substr(0, 7), "\xCF\xC2\xD2\xBB\xB2\xBD ");
  EXPECT_EQ(static_cast<unsigned char>(LanguageString(0, 1)[7]), 255);
  EXPECT_EQ(LanguageString(0, 2), "\xA3\xA4\xFC\xFC\x40");
  EXPECT_EQ(LanguageString(1, 0), "Caf\xE9");
  EXPECT_EQ(LanguageString(2, 0), "\xD3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0");
}

TEST_F(LanguageCodePage, TextsTheCodePageCannotHoldAreRefusedWithTheirPlace) {
  ExpectRefused({
      {"[[language]]\nid = 1033\nstrings = [\"ok\", \"\xE5\xAE\x89\"]\n",
       "input.toml:3: [[language]] 0.strings[1]: column 1: character \"安\" is not in code page "
       "1252"},
      {"[[language]]\nid = 2052\nstrings = [\"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]\n",
       "column 4: character \"😀\" is not in code page 936"},
      {"[[language]]\nid = 1033\ncode_page = 1\nstrings = []\n",
       "[[language]] 0.code_page: code page 1 is not one the builder knows"},
      {"[[language]]\nid = 4095\nstrings = [\"\xC3\xA9\"]\n",
       "language 4095 has no code page the builder knows: give code_page"},
  });
}

// Texts outside the language tables (captions, code, section names, file
// names) are stored in the installer's code page: [installer] code_page,
// else that of the last language table.
TEST_F(LanguageCodePage, OtherTextsUseTheInstallersCodePage) {
  const struct {
    const char* toml;
    std::string caption;  // page 0's caption as stored
    std::string section;  // section 0's name
  } cases[] = {
      {"[[page]]\nkind = \"confirm\"\ncaption = \"Café\"\n[[section]]\nname = \"Extras\"\n",
       "Caf\xE9", "Extras"},
      {"[installer]\ncode_page = 936\n[[page]]\nkind = \"confirm\"\ncaption = \"安装\"\n"
       "[[section]]\nname = \"下一步\"\n",
       "\xB0\xB2\xD7\xB0", "\xCF\xC2\xD2\xBB\xB2\xBD"},
      {"[[language]]\nid = 1033\n[[language]]\nid = 2052\n[[page]]\nkind = \"confirm\"\n"
       "caption = \"安装\"\n",
       "\xB0\xB2\xD7\xB0", ""},
  };
  for (const auto& c : cases) {
    bytes = Load(c.toml).scriptImage;
    PageRecord page;
    memcpy(&page, bytes.data() + BlockOffset(BLOCK_PAGES), sizeof page);
    EXPECT_EQ(String(uint32_t(page.caption)), c.caption) << c.toml;
    if (!c.section.empty()) {
      const char* name = reinterpret_cast<const char*>(bytes.data() + BlockOffset(BLOCK_SECTIONS) +
                                                       offsetof(SectionRecord, name));
      EXPECT_EQ(std::string(name), c.section) << c.toml;
    }
  }
  const std::string code = Disassemble(
      Load("code = '''\n  log_text \"安装\"\n  return\n'''\n[installer]\ncode_page = 936\n")
          .scriptImage);
  EXPECT_NE(code.find("log_text \"\xB0\xB2\xD7\xB0\""), std::string::npos) << code;
  ExpectRefused({
      {"code = '''\n  log_text \"ok\"\n  log_text \"安\"\n'''\n",
       "input.toml:3: code: column 13: character \"安\" is not in code page 1252"},
      {"[installer]\ncode_page = 12345\n", "input.toml:2: installer.code_page"},
      {"[[page]]\nkind = \"confirm\"\ncaption = \"安\"\n",
       "input.toml:3: [[page]] 0.caption: column 1: character \"安\" is not in code page 1252"},
  });
}

// Named strings follow the positional ones in name order and are used as
// $(name); a Chinese table fills its gaps with the built-in Chinese texts;
// the fallback language's table goes last, where the runtime falls back.
TEST_F(LanguageCodePage, NamedStringsBuiltInChineseAndTheFallback) {
  bytes = Load(R"toml(
[installer]
fallback_language = 1033
[[language]]
id = 1033
named = { welcome = "Welcome", bye = "Bye" }
[[language]]
id = 2052
named = { welcome = "欢迎", bye = "再见" }
[[page]]
kind = "confirm"
page_text = "$(welcome)!"
)toml")
              .scriptImage;
  const size_t table = BlockOffset(BLOCK_LANGUAGES);
  EXPECT_EQ(U32(table) & 0xFFFF, 2052u) << "the fallback table comes last";
  EXPECT_EQ(U32(table + U32(100)) & 0xFFFF, 1033u);
  EXPECT_EQ(LanguageString(0, 21), "\xBD\xE2\xD1\xB9: ");  // 解压: (GBK)
  EXPECT_EQ(LanguageString(1, 21), "Extract: ");
  EXPECT_EQ(LanguageString(0, 36), "\xD4\xD9\xBC\xFB");  // bye: 再见
  EXPECT_EQ(LanguageString(0, 37), "\xBB\xB6\xD3\xAD");  // welcome: 欢迎
  EXPECT_EQ(LanguageString(1, 37), "Welcome");
  // The page text names language string 37: code 255, 37 in 7-bit halves.
  EXPECT_EQ(String(U32(BlockOffset(BLOCK_PAGES) + 44)), "\xFF\xA5\x80!");

  const std::string two =
      "[[language]]\nid = 1033\nnamed = { a = \"A\", b = \"B\" }\n"
      "[[language]]\nid = 2052\nnamed = { a = \"甲\" }\n";
  ExpectRefused({
      {two, "input.toml:6: [[language]] 1.named: has no \"b\", which another table names"},
      {"[[page]]\nkind = \"confirm\"\npage_text = \"$(nosuch)\"\n",
       "input.toml:3: [[page]] 0.page_text: column 1: no language table names a string "
       "\"nosuch\""},
      {"[installer]\nfallback_language = 1049\n[[language]]\nid = 1033\n",
       "input.toml:2: installer.fallback_language: no [[language]] table has this id"},
      {"[[language]]\nid = 2052\nnamed = { a = \"א\" }\n",
       "[[language]] 0.named.a: column 1: character \"א\" is not in code page 936"},
  });
}

TEST(CodePage, DefaultsFollowTheLanguage) {
  const std::pair<uint16_t, int> cases[] = {{0x0409, 1252}, {0x0804, 936},  {0x1004, 936},
                                            {0x0404, 950},  {0x0C04, 950},  {0x0411, 932},
                                            {0x0419, 1251}, {0x0415, 1250}, {0x0FFF, 0}};
  for (const auto& [language, codePage] : cases)
    EXPECT_EQ(DefaultCodePage(language), codePage) << std::hex << language;
}

TEST(CodePage, MalformedUtf8IsRefusedAtItsCharacter) {
  for (const char* text : {"ab\xC3", "ab\xC0\xAF", "ab\xED\xA0\x80", "ab\xF5\x80\x80\x80"}) {
    try {
      FromUtf8(text, 936);
      ADD_FAILURE() << "accepted";
    } catch (const CodePageError& error) {
      EXPECT_EQ(error.column(), 3u);
      EXPECT_STREQ(error.what(), "the text is not valid UTF-8");
    }
  }
}

}  // namespace
}  // namespace kiln::builder
