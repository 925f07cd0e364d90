#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "builder/default_language.h"
#include "builder/script_builder.h"
#include "builder/string_encoding.h"
#include "format/opcodes.h"
#include "format/script_image.h"
#include "tests/native/image_reader.h"

namespace kiln::builder {
namespace {

using test::ImageReader;

TEST(BuilderScriptImage, DefaultsMakeAValidMinimalImage) {
  ScriptBuilder builder;
  ImageReader image{builder.Build()};
  EXPECT_EQ(image.U32(0), 0u);
  EXPECT_EQ(image.U32(80), 0xFFFFFFFFu);  // no background window
  EXPECT_EQ(image.U32(88), 0xFFFFFFFFu);  // no caption
  EXPECT_EQ(image.I32(92), -1);
  EXPECT_EQ(image.I32(96), -1);
  for (int slot = 0; slot < CB_COUNT; ++slot) EXPECT_EQ(image.I32(108 + 4 * slot), -1) << slot;
  for (int t = 0; t < kInstallTypeCount; ++t) EXPECT_EQ(image.I32(148 + 4 * t), 0) << t;

  const size_t strings = DefaultLanguageStrings().size();
  ASSERT_GE(strings, 36u);  // every string the runtime itself shows
  EXPECT_EQ(image.U32(100), kLanguageTableHeadSize + 4 * strings);
  ASSERT_EQ(image.BlockCount(BLOCK_LANGUAGES), 1u);
  const uint32_t table = image.BlockOffset(BLOCK_LANGUAGES);
  EXPECT_EQ(image.bytes[table] | image.bytes[table + 1] << 8, 1033);
  EXPECT_EQ(image.LanguageString(0, 1), "Kiln Setup");
  EXPECT_EQ(image.LanguageString(0, 21), "Extract: ");

  EXPECT_EQ(image.String(image.I32(288)), EncodeText("$TEMP\\Un_$1.exe").bytes);
  EXPECT_EQ(image.String(image.I32(292)), EncodeText("\"$TEMP\\Un_$1.exe\"$0 _?=$INSTDIR").bytes);
  EXPECT_EQ(image.String(image.I32(296)), EncodeText("$WINDIR\\wininit.ini").bytes);

  // Reference 0 is the empty text.
  EXPECT_EQ(image.bytes[image.BlockOffset(BLOCK_STRINGS)], 0);
  EXPECT_EQ(image.BlockCount(BLOCK_PAGES), 0u);
  EXPECT_EQ(image.BlockCount(BLOCK_SECTIONS), 0u);
  EXPECT_EQ(image.BlockCount(BLOCK_BACKGROUND_FONT), 1u);
  // The font closes the image: blocks lie back to back after the header.
  EXPECT_EQ(image.BlockOffset(BLOCK_PAGES), sizeof(ScriptHeader));
  EXPECT_EQ(image.BlockOffset(BLOCK_BACKGROUND_FONT) + kLogFontSize, image.bytes.size());
}

TEST(BuilderScriptImage, HeaderFieldsLandAtTheirOffsets) {
  ScriptBuilder builder;
  ScriptHeader& h = builder.Header();
  h.flags = HF_AUTO_CLOSE | HF_NO_ROOT_DIR;
  h.installDirRegRoot = 0x80000002u;
  h.installDirRegKey = static_cast<uint32_t>(builder.AddRawString("Software\\Kiln$$"));
  h.installDirRegValue = static_cast<uint32_t>(builder.AddRawString("Dir"));
  h.backgroundTopColor = 0x00112233;
  h.backgroundBottomColor = 0x00445566;
  h.licenseBackColor = 0x00FFFFFF;
  h.callbacks[CB_VERIFY_DIR] = 7;
  h.installTypeNames[kCustomInstallType] = builder.AddString("Custom");
  h.defaultInstallDir = builder.AddString("$[F:0x26,0x26]\\Kiln");
  h.renameFilePath = -2;
  ImageReader image{builder.Build()};
  EXPECT_EQ(image.U32(0), HF_AUTO_CLOSE | HF_NO_ROOT_DIR);
  EXPECT_EQ(image.U32(68), 0x80000002u);
  EXPECT_EQ(image.String(image.U32(72)), "Software\\Kiln$$");  // raw, not decoded
  EXPECT_EQ(image.String(image.U32(76)), "Dir");
  EXPECT_EQ(image.U32(80), 0x00112233u);
  EXPECT_EQ(image.U32(84), 0x00445566u);
  EXPECT_EQ(image.I32(104), 0x00FFFFFF);
  EXPECT_EQ(image.I32(108 + 4 * CB_VERIFY_DIR), 7);
  EXPECT_EQ(image.String(image.I32(148 + 4 * 32)), "Custom");
  EXPECT_EQ(image.String(image.I32(280)), "\xFE\x26\x26\\Kiln");
  EXPECT_EQ(image.I32(296), -2);
}

TEST(BuilderScriptImage, StringsAreInternedByEncoding) {
  ScriptBuilder builder;
  EXPECT_EQ(builder.AddString(""), 0);
  const int32_t a = builder.AddString("$INSTDIR\\a");
  EXPECT_GT(a, 0);
  EXPECT_EQ(builder.AddString("${INSTDIR}\\a"), a);
  EXPECT_EQ(builder.AddString("$21\\a"), a);
  const int32_t dollar = builder.AddString("$$");
  EXPECT_NE(builder.AddRawString("$$"), dollar);  // "$$" raw vs "$" encoded
  EXPECT_EQ(builder.AddRawString("$"), dollar);
  const int32_t b = builder.AddString("b");
  EXPECT_EQ(b, builder.AddString("b"));
  EXPECT_THROW(builder.AddRawString(std::string("a\0b", 3)), std::invalid_argument);
  EXPECT_THROW(builder.AddString("$99"), StringSyntaxError);

  ImageReader image{builder.Build()};
  EXPECT_EQ(image.String(a), EncodeText("$INSTDIR\\a").bytes);
  EXPECT_EQ(image.String(dollar), "$");
  EXPECT_EQ(image.String(b), "b");
}

// The 64-bit registry folders read their value name and default text at
// fixed offsets: kept for them at the start, or the text is refused.
TEST(BuilderScriptImage, RegistryFoldersKeepTheStartOfTheStringBlock) {
  ScriptBuilder plain;
  EXPECT_THROW(plain.AddString("$PROGRAMFILES64\\App"), std::invalid_argument);
  plain.AddString("x");
  EXPECT_THROW(plain.ReserveRegistryFolders(), std::logic_error);

  ScriptBuilder builder;
  builder.ReserveRegistryFolders();
  const int32_t path = builder.AddString("$PROGRAMFILES64\\App");
  ImageReader image{builder.Build()};
  EXPECT_EQ(image.String(1), "ProgramFilesDir");
  EXPECT_EQ(image.String(17), "CommonFilesDir");
  EXPECT_EQ(image.String(32), EncodeText("$PROGRAMFILES").bytes);
  EXPECT_EQ(image.String(36), EncodeText("$COMMONFILES").bytes);
  EXPECT_EQ(image.String(path), "\xFE\xC1\x20\\App");
}

TEST(BuilderScriptImage, PagesSectionsAndCodeAreLaidOutInTheirBlocks) {
  ScriptBuilder builder;
  PageRecord page = ScriptBuilder::DefaultPage(PAGE_DIRECTORY, 103);
  page.caption = builder.AddString(": Folder");
  page.params[3] = VAR_INSTALL_DIR;
  builder.AddPage(ScriptBuilder::DefaultPage(PAGE_LICENSE, 102));
  builder.AddPage(page);

  SectionSpec section;
  section.name = "Core files";
  section.nameRef = -3;
  section.flags = SF_SELECTED | SF_BOLD;
  section.installTypes = 0x5;
  section.sizeKb = 1234;
  builder.AddSection(section);

  const int loop = builder.NewLabel();
  const int end = builder.NewLabel();
  builder.Emit(OP_ASSIGN_STRING, {0, builder.AddString("x")});
  builder.Bind(loop);
  builder.Emit(OP_INT_COMPARE, {builder.AddString("$0"), builder.AddString("3"), Arg::Target(end),
                                0, Arg::Target(loop)});
  builder.Emit(OP_JUMP, {Arg::Target(loop)});
  builder.Bind(end);
  builder.Emit(OP_RETURN);
  builder.Section(0).codeStart = builder.LabelIndex(loop);
  builder.Section(0).instructionCount = 2;

  ImageReader image{builder.Build()};
  ASSERT_EQ(image.BlockCount(BLOCK_PAGES), 2u);
  const uint32_t pages = image.BlockOffset(BLOCK_PAGES);
  EXPECT_EQ(image.I32(pages + 0), 102);
  EXPECT_EQ(image.I32(pages + 4), PAGE_LICENSE);
  EXPECT_EQ(image.I32(pages + 8), -1);  // preCode
  const uint32_t second = pages + sizeof(PageRecord);
  EXPECT_EQ(image.I32(second + 4), PAGE_DIRECTORY);
  EXPECT_EQ(image.String(image.I32(second + 24)), ": Folder");
  EXPECT_EQ(image.I32(second + 48 + 12), VAR_INSTALL_DIR);

  ASSERT_EQ(image.BlockCount(BLOCK_SECTIONS), 1u);
  const uint32_t sec = image.BlockOffset(BLOCK_SECTIONS);
  EXPECT_EQ(sec, second + sizeof(PageRecord));
  EXPECT_EQ(image.I32(sec), -3);
  EXPECT_EQ(image.U32(sec + 4), 0x5u);
  EXPECT_EQ(image.U32(sec + 8), SF_SELECTED | SF_BOLD);
  EXPECT_EQ(image.I32(sec + 12), 1);
  EXPECT_EQ(image.I32(sec + 16), 2);
  EXPECT_EQ(image.I32(sec + 20), 1234);
  EXPECT_STREQ(reinterpret_cast<const char*>(&image.bytes[sec + 24]), "Core files");

  const uint32_t code = image.BlockOffset(BLOCK_CODE);
  EXPECT_EQ(code, sec + sizeof(SectionRecord));
  EXPECT_EQ(image.BlockCount(BLOCK_CODE), 4u);
  auto param = [&](int i, int k) { return image.I32(code + 28 * i + 4 + 4 * k); };
  EXPECT_EQ(image.I32(code + 28 * 1), OP_INT_COMPARE);
  EXPECT_EQ(param(1, 2), 4);  // `end` is instruction 3: target 4
  EXPECT_EQ(param(1, 3), 0);
  EXPECT_EQ(param(1, 4), 2);  // `loop` is instruction 1: target 2
  EXPECT_EQ(param(1, 5), 0);
  EXPECT_EQ(image.I32(code + 28 * 2), OP_JUMP);
  EXPECT_EQ(param(2, 0), 2);
  EXPECT_EQ(image.I32(code + 28 * 3), OP_RETURN);
  EXPECT_EQ(image.String(param(1, 0)), EncodeText("$0").bytes);
  EXPECT_EQ(image.BlockOffset(BLOCK_STRINGS), code + 4 * 28);
}

TEST(BuilderScriptImage, LabelMisuseIsRefused) {
  ScriptBuilder builder;
  const int label = builder.NewLabel();
  builder.Emit(OP_JUMP, {Arg::Target(label)});
  EXPECT_THROW(builder.LabelIndex(label), std::invalid_argument);
  EXPECT_THROW(builder.Build(), std::invalid_argument);  // never bound
  builder.Bind(label);
  EXPECT_THROW(builder.Bind(label), std::invalid_argument);
  EXPECT_THROW(builder.Emit(OP_JUMP, {Arg::Target(label + 1)}), std::invalid_argument);
  EXPECT_THROW(builder.Emit(OP_JUMP, {1, 2, 3, 4, 5, 6, 7}), std::invalid_argument);
  builder.Emit(OP_RETURN);
  builder.SetParam(1, 5, Arg::Target(label));
  ImageReader image{builder.Build()};
  EXPECT_EQ(image.I32(image.BlockOffset(BLOCK_CODE) + 4), 2);  // bound at the end: index 1
  EXPECT_EQ(image.I32(image.BlockOffset(BLOCK_CODE) + 28 + 4 + 20), 2);
}

TEST(BuilderScriptImage, LanguageTablesShareOneSize) {
  ScriptBuilder builder;
  builder.AddLanguage({1033, 0, 0, {"Kiln", "Setup", "$(L:1) for $INSTDIR"}});
  builder.AddLanguage({1031, 1000, 1, {"Kiln", "Installation", "x"}});
  ImageReader image{builder.Build()};
  EXPECT_EQ(image.U32(100), 10u + 4 * 3);
  ASSERT_EQ(image.BlockCount(BLOCK_LANGUAGES), 2u);
  const uint32_t second = image.BlockOffset(BLOCK_LANGUAGES) + 22;
  EXPECT_EQ(image.bytes[second] | image.bytes[second + 1] << 8, 1031);
  EXPECT_EQ(image.I32(second + 2), 1000);
  EXPECT_EQ(image.I32(second + 6), 1);
  EXPECT_EQ(image.LanguageString(1, 1), "Installation");
  EXPECT_EQ(image.LanguageString(0, 2), EncodeText("$(L:1) for $INSTDIR").bytes);
  // Both tables' "Kiln" is one string.
  EXPECT_EQ(image.U32(image.BlockOffset(BLOCK_LANGUAGES) + 10), image.U32(second + 10));
  EXPECT_EQ(image.BlockOffset(BLOCK_COLORS), image.BlockOffset(BLOCK_LANGUAGES) + 44);
}

TEST(BuilderScriptImage, InconsistentLanguageUseIsRefused) {
  {
    ScriptBuilder builder;
    builder.AddLanguage({1033, 0, 0, {"a", "b"}});
    builder.AddLanguage({1031, 0, 0, {"a"}});
    EXPECT_THROW(builder.Build(), std::invalid_argument);
  }
  {
    ScriptBuilder builder;
    builder.AddLanguage({1033, 0, 0, {"a", "b"}});
    builder.AddString("see $(L:2)");
    EXPECT_THROW(builder.Build(), std::invalid_argument);
  }
  {
    ScriptBuilder builder;
    builder.AddLanguage({1033, 0, 0, {"a", "b"}});
    builder.Header().defaultInstallDir = -3;  // language string 2
    EXPECT_THROW(builder.Build(), std::invalid_argument);
    builder.Header().defaultInstallDir = -2;
    EXPECT_NO_THROW(builder.Build());
  }
  {
    ScriptBuilder builder;
    EXPECT_THROW(builder.AddLanguage({1033, 0, 0, {"ok", "$BAD"}}), StringSyntaxError);
  }
}

TEST(BuilderScriptImage, ColorsAndFontAreStored) {
  ScriptBuilder builder;
  ControlColors colors{0x000000FF, 0x00FF0000, 0, 0xDEADBEEF, 1, CC_TEXT | CC_BACK};
  EXPECT_EQ(builder.AddControlColors(colors), 0u);
  colors.textColor = 0x00123456;
  EXPECT_EQ(builder.AddControlColors(colors), 24u);
  builder.BackgroundFont()[0] = 0xF0;  // lfHeight -16
  builder.BackgroundFont()[59] = 0x7A;
  ImageReader image{builder.Build()};
  const uint32_t at = image.BlockOffset(BLOCK_COLORS);
  EXPECT_EQ(image.BlockCount(BLOCK_COLORS), 2u);
  EXPECT_EQ(image.U32(at), 0x000000FFu);
  EXPECT_EQ(image.U32(at + 12), 0u);  // the brush is the runtime's
  EXPECT_EQ(image.U32(at + 20), CC_TEXT | CC_BACK);
  EXPECT_EQ(image.U32(at + 24), 0x00123456u);
  const uint32_t font = image.BlockOffset(BLOCK_BACKGROUND_FONT);
  EXPECT_EQ(font, at + 48);
  EXPECT_EQ(image.bytes[font], 0xF0);
  EXPECT_EQ(image.bytes[font + 59], 0x7A);
}

TEST(BuilderScriptImage, SectionNamesMustFitTheirField) {
  ScriptBuilder builder;
  SectionSpec section;
  section.name.assign(8191, 'n');
  EXPECT_NO_THROW(builder.AddSection(section));
  section.name.push_back('n');
  EXPECT_THROW(builder.AddSection(section), std::invalid_argument);
}

}  // namespace
}  // namespace kiln::builder
