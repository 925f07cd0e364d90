/*
 * Holds the built-in texts in English and Simplified Chinese, and picks a table by language id.
 * The installer's texts and the uninstaller's are separate tables with their own numbering, but
 * within each pair both languages use the same positions, so an entry added, removed or moved in
 * one must be changed in the other too. The tables are function-local statics: they are built on
 * first use and last until the program ends, so callers may keep the references they get.
 */
#include "builder/default_language.h"

namespace kiln::builder {

// A text is found by its position, 0 to 35, which the comments beside the entries give. The empty
// entries hold their places: dropping number 2 would move "Space available: " from 3 to 2 and
// shift everything after it. Positions 19 and 20 have the same wording but remain two entries.
const std::vector<std::string>& DefaultLanguageStrings() {
  // Detail-log texts end in a blank because the runtime appends a name or
  // path right after them.
  static const std::vector<std::string> kStrings = {
      "Kiln Installer",                                       // 0  branding line of the frame
      "Kiln Setup",                                           // 1  caption
      "",                                                     // 2
      "Space available: ",                                    // 3
      "Space required: ",                                     // 4
      "Can't write: ",                                        // 5
      "Copy failed",                                          // 6
      "",                                                     // 7
      "Could not find symbol: ",                              // 8
      "Could not load: ",                                     // 9
      "Create folder: ",                                      // 10
      "Create shortcut: ",                                    // 11
      "Created uninstaller: ",                                // 12
      "Delete file: ",                                        // 13
      "Delete on reboot: ",                                   // 14
      "Error creating shortcut: ",                            // 15
      "Error creating: ",                                     // 16
      "Error decompressing data! The installer is damaged.",  // 17
      "",                                                     // 18
      "Execute: ",                                            // 19
      "Execute: ",                                            // 20
      "Extract: ",                                            // 21
      "Error writing file: ",                                 // 22
      "The installer is damaged: invalid script data.",       // 23
      "No OLE for: ",                                         // 24
      "Output folder: ",                                      // 25
      "Remove folder: ",                                      // 26
      "Rename on reboot: ",                                   // 27
      "Rename: ",                                             // 28
      "Skipped: ",                                            // 29
      "Copy Details To Clipboard",                            // 30
      "",                                                     // 31
      "B",                                                    // 32 size suffix after the unit
      "K",                                                    // 33 units of the size texts (in KB)
      "M",                                                    // 34
      "G",                                                    // 35
  };
  return kStrings;
}

// Falls back to the English table for an id without its own translation, so the result is not
// empty for an unknown language.
const std::vector<std::string>& BuiltInLanguageStrings(uint16_t languageId) {
  // Keeps the blank after the colon wherever the English text has one, and leaves the same
  // positions empty. The characters are outside code page 1252, so FromUtf8 would throw for them
  // there; DefaultCodePage gives 936 for both ids that select this table.
  static const std::vector<std::string> kChinese = {
      "Kiln 安装程序",                   // 0
      "Kiln 安装",                       // 1
      "",                                // 2
      "可用空间: ",                      // 3
      "所需空间: ",                      // 4
      "无法写入: ",                      // 5
      "复制失败",                        // 6
      "",                                // 7
      "找不到符号: ",                    // 8
      "无法加载: ",                      // 9
      "创建文件夹: ",                    // 10
      "创建快捷方式: ",                  // 11
      "已创建卸载程序: ",                // 12
      "删除文件: ",                      // 13
      "重启后删除: ",                    // 14
      "创建快捷方式出错: ",              // 15
      "创建出错: ",                      // 16
      "解压数据出错！安装程序已损坏。",  // 17
      "",                                // 18
      "执行: ",                          // 19
      "执行: ",                          // 20
      "解压: ",                          // 21
      "写入文件出错: ",                  // 22
      "安装程序已损坏: 脚本数据无效。",  // 23
      "没有 OLE: ",                      // 24
      "输出文件夹: ",                    // 25
      "删除文件夹: ",                    // 26
      "重启后重命名: ",                  // 27
      "重命名: ",                        // 28
      "已跳过: ",                        // 29
      "复制详细信息到剪贴板",            // 30
      "",                                // 31
      "B",                               // 32
      "K",                               // 33
      "M",                               // 34
      "G",                               // 35
  };
  // 2052 is 0x0804 and 4100 is 0x1004, Chinese for the mainland and for Singapore. Other Chinese
  // ids get English: 1028, 0x0404, has the same primary language but is Traditional. Both branches
  // are lvalues of one type, so no temporary is made and the returned reference stays valid.
  return languageId == 2052 || languageId == 4100 ? kChinese : DefaultLanguageStrings();
}

// Sixteen texts, found by position from 0. Two messages come in pairs, one with {name} and one
// worded without it: 2 and 3 before removal, 13 and 14 after it. The token is returned as it
// stands; nothing here replaces it.
const std::vector<std::string>& UninstallerTexts(uint16_t languageId) {
  static const std::vector<std::string> kEnglish = {
      "{name} Uninstall",
      ": Uninstall",
      "{name} will be removed from this computer. Click Uninstall to go on.",
      "The program will be removed from this computer. Click Uninstall to go on.",
      "Uninstalling from:",
      "Uninstall",
      "< Back",
      "Cancel",
      ": Uninstalling",
      "Show details",
      "Completed",
      "Close",
      ": Completed",
      "{name} has been removed from this computer.",
      "The program has been removed from this computer.",
      "Removed from:",
  };
  // Has {name} in the same entries as the English table, 0, 2 and 13, spelled the same way; a
  // translated token would no longer match the English one.
  static const std::vector<std::string> kChinese = {
      "{name} 卸载",
      ": 卸载",
      "{name} 将从您的计算机中删除。单击“卸载”继续。",
      "该程序将从您的计算机中删除。单击“卸载”继续。",
      "卸载位置:",
      "卸载",
      "< 上一步",
      "取消",
      ": 正在卸载",
      "显示细节",
      "已完成",
      "关闭",
      ": 已完成",
      "{name} 已从您的计算机中删除。",
      "该程序已从您的计算机中删除。",
      "删除位置:",
  };
  // Uses the same two ids as BuiltInLanguageStrings. The two tests need to stay alike, or an
  // installer and its uninstaller could differ in language.
  return languageId == 2052 || languageId == 4100 ? kChinese : kEnglish;
}

}  // namespace kiln::builder
