// Description files written into a scratch folder and read back with
// LoadProject, for the tests of the TOML description.
#ifndef KILN_TESTS_NATIVE_BUILDER_PROJECT_SUPPORT_H
#define KILN_TESTS_NATIVE_BUILDER_PROJECT_SUPPORT_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "builder/project.h"

namespace kiln::builder {

class ProjectFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kiln-project-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { (void)!system(("rm -rf '" + dir_ + "'").c_str()); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  // `toml` as input.toml, read for `stub` (none: a bare data block).
  DataBlockInput Load(const std::string& toml, const std::vector<uint8_t>* stub = nullptr) {
    Write("input.toml", toml);
    return LoadProject(dir_ + "/input.toml", stub);
  }

  // Each description must be refused with a message holding its text.
  void ExpectRefused(const std::vector<std::pair<std::string, std::string>>& cases,
                     const std::vector<uint8_t>* stub = nullptr) {
    for (const auto& [toml, expected] : cases) {
      try {
        Load(toml, stub);
        ADD_FAILURE() << "accepted: " << toml;
      } catch (const InputError& error) {
        EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << toml << "\n"
                                                                               << error.what();
      }
    }
  }

  std::string dir_;
};

}  // namespace kiln::builder

#endif
