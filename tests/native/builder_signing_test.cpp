// The --sign command: how its text splits into words, how it runs on a
// file (in place or through {out}), and what a failure leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builder/signing.h"
#include "tests/native/builder_project_support.h"

namespace kiln::builder {
namespace {

namespace fs = std::filesystem;

using Words = std::vector<std::string>;

TEST(SignCommandWords, SplitsLikeAShellWithoutExpanding) {
  const struct {
    const char* command;
    Words words;
  } cases[] = {
      {"signtool sign /f cert.pfx {file}", {"signtool", "sign", "/f", "cert.pfx", "{file}"}},
      {"  tool\t-in {file}  -out {out} ", {"tool", "-in", "{file}", "-out", "{out}"}},
      {"tool 'a b' {file}", {"tool", "a b", "{file}"}},
      {"tool \"a \\\" b\\\\\" {file}", {"tool", "a \" b\\", "{file}"}},
      {"tool \"C:\\dir\" {file}", {"tool", "C:\\dir", "{file}"}},  // other escapes kept
      {"tool a\\ b {file}", {"tool", "a b", "{file}"}},
      {"tool '' {file}", {"tool", "", "{file}"}},
      {"tool -in={file}", {"tool", "-in={file}"}},
      {"tool '$HOME;rm' `x` {file}", {"tool", "$HOME;rm", "`x`", "{file}"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SignCommandWords(c.command), c.words) << c.command;
}

TEST(SignCommandWords, RefusesWhatCannotBeRun) {
  for (const char* command :
       {"", "   ", "tool 'open {file}", "tool \"open {file}", "tool -in x.exe", "tool {fi le}"}) {
    EXPECT_THROW(SignCommandWords(command), std::invalid_argument) << command;
  }
}

class SignCommand : public ProjectFolder {
 protected:
  void SetUp() override {
    ProjectFolder::SetUp();
    file_ = dir_ + "/setup.exe";
    Write("setup.exe", "unsigned");
  }

  std::string Text() const {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  size_t FilesInDir() const {
    return size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  std::string file_;
};

TEST_F(SignCommand, InPlaceAndThroughOut) {
  RunSignCommand(SignCommandWords("sh -c 'printf \" signed\" >> \"$1\"' sh {file}"), file_);
  EXPECT_EQ(Text(), "unsigned signed");
  // No shell: $HOME;x reaches the command as it is written.
  RunSignCommand(SignCommandWords("sh -c 'printf %s \"$2\" >> \"$1\"' sh {file} $HOME;x"), file_);
  EXPECT_EQ(Text(), "unsigned signed$HOME;x");
  RunSignCommand(
      SignCommandWords("sh -c '{ cat \"$1\"; printf \" out\"; } > \"$2\"' sh {file} {out}"), file_);
  EXPECT_EQ(Text(), "unsigned signed$HOME;x out");
  EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(SignCommand, FileNamesReachTheCommandAsOneWord) {
  // A name a shell would split or run stays one argument.
  const std::string odd = dir_ + "/a b;touch pwned.exe";
  fs::rename(file_, odd);
  file_ = odd;
  RunSignCommand(SignCommandWords("sh -c 'printf \"$#\" >> \"$1\"' sh {file}"), file_);
  EXPECT_EQ(Text(), "unsigned1");
  EXPECT_FALSE(fs::exists(dir_ + "/pwned.exe"));
}

TEST_F(SignCommand, FailuresLeaveTheFileAsItWas) {
  // What a command does in place before it fails is its own doing; the
  // builder drops such a file (it signs a temporary one).
  const struct {
    const char* command;
    const char* says;
    const char* leaves;
  } cases[] = {
      {"sh -c 'printf x >> \"$1\"; exit 3' sh {file}", "failed (exit 3)", "unsignedx"},
      {"sh -c 'printf x > \"$2\"; exit 1' sh {file} {out}", "failed (exit 1)", "unsignedx"},
      {"true {file} {out}", "wrote no", "unsignedx"},
      {"kiln-no-such-signing-tool {file}", "cannot start", "unsignedx"},
      {"sh -c 'kill -9 $$' {file}", "killed by signal 9", "unsignedx"},
  };
  for (const auto& c : cases) {
    try {
      RunSignCommand(SignCommandWords(c.command), file_);
      ADD_FAILURE() << "no error from " << c.command;
    } catch (const SigningError& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
          << c.command << ": " << error.what();
    }
    EXPECT_EQ(Text(), c.leaves) << c.command;
    EXPECT_EQ(FilesInDir(), 1u) << c.command << ": {out} is left behind";
  }
}

}  // namespace
}  // namespace kiln::builder
