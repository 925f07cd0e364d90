#include "builder/default_language.h"

namespace kiln::builder {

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

}  // namespace kiln::builder
