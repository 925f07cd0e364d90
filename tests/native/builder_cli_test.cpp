// Runs the kiln command line tool as people do and checks its exit codes,
// its messages and the files it leaves behind.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#ifndef KILN_CLI_PATH
#error "the build passes KILN_CLI_PATH and KILN_EXAMPLES_DIR"
#endif

namespace {

struct CliResult {
  int exitCode;
  std::string output;  // stdout and stderr together
};

class BuilderCli : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kiln-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    stub_ = dir_ + "/stub.exe";
    Write(stub_, std::string(1000, 'M'));
  }
  void TearDown() override { (void)!system(("rm -rf '" + dir_ + "'").c_str()); }

  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }

  // Runs the tool with `args`; `runner` (such as "script -qe", which gives
  // it a terminal) takes the place of the tool's path when given.
  CliResult Kiln(const std::string& args, const std::string& runner = KILN_CLI_PATH) {
    const std::string log = dir_ + "/log.txt";
    const int status = system((runner + " " + args + " >'" + log + "' 2>&1").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(log)};
  }

  std::string dir_;
  std::string stub_;
};

TEST_F(BuilderCli, BuildsAndInspectsTheMinimalExample) {
  const std::string out = dir_ + "/setup.exe";
  CliResult build = Kiln("build " KILN_EXAMPLES_DIR "/minimal.toml -o " + out + " --stub " + stub_);
  ASSERT_EQ(build.exitCode, 0) << build.output;
  const std::string installer = Read(out);
  ASSERT_GT(installer.size(), 1024u);
  EXPECT_EQ(installer.substr(0, 1000), std::string(1000, 'M'));
  EXPECT_EQ(installer.substr(1024 + 4, 4), "Qeb ");

  CliResult inspect = Kiln("inspect " + out);
  EXPECT_EQ(inspect.exitCode, 0) << inspect.output;
  EXPECT_NE(inspect.output.find("data block at offset 1024"), std::string::npos) << inspect.output;
  EXPECT_NE(inspect.output.find("CRC: ok"), std::string::npos);
  EXPECT_NE(inspect.output.find("Kiln Example Setup"), std::string::npos);

  // One flipped byte in the stub breaks the CRC.
  std::string damaged = installer;
  damaged[10] ^= 1;
  Write(out, damaged);
  inspect = Kiln("inspect " + out);
  EXPECT_EQ(inspect.exitCode, 1) << inspect.output;
  EXPECT_NE(inspect.output.find("CRC: mismatch"), std::string::npos) << inspect.output;

  // The file's end cut off: the block no longer fits.
  Write(out, installer.substr(0, installer.size() - 10));
  EXPECT_EQ(Kiln("inspect " + out).exitCode, 1);
}

TEST_F(BuilderCli, DatablockWritesABareBlockThatInspects) {
  const std::string out = dir_ + "/block.bin";
  CliResult run = Kiln("datablock " KILN_EXAMPLES_DIR "/minimal.toml -o " + out);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Read(out).substr(4, 4), "Qeb ");
  CliResult inspect = Kiln("inspect " + out);
  EXPECT_EQ(inspect.exitCode, 0) << inspect.output;
  EXPECT_NE(inspect.output.find("bare data block"), std::string::npos);
}

// The demo carries an uninstaller: the installer lists its block, and a
// bare data block cannot hold one, since its CRC covers the stub.
TEST_F(BuilderCli, UninstallerRecordsNeedTheStub) {
  const std::string out = dir_ + "/demo.exe";
  CliResult build = Kiln("build " KILN_EXAMPLES_DIR "/demo.toml -o " + out + " --stub " + stub_);
  ASSERT_EQ(build.exitCode, 0) << build.output;
  CliResult inspect = Kiln("inspect " + out);
  EXPECT_EQ(inspect.exitCode, 0) << inspect.output;
  EXPECT_NE(inspect.output.find("a data block (an uninstaller's)"), std::string::npos)
      << inspect.output;

  CliResult bare = Kiln("datablock " KILN_EXAMPLES_DIR "/demo.toml -o " + dir_ + "/block.bin");
  EXPECT_EQ(bare.exitCode, 1) << bare.output;
  EXPECT_NE(bare.output.find("demo.toml:"), std::string::npos) << bare.output;
  EXPECT_NE(bare.output.find("kiln build"), std::string::npos) << bare.output;
  EXPECT_FALSE(Exists(dir_ + "/block.bin"));
}

// inspect --json: one object with the verdict, the records, and the texts
// in UTF-8 read in each table's code page; a damaged file says why.
TEST_F(BuilderCli, InspectJsonForPrograms) {
  Write(dir_ + "/zh.toml",
        "[[language]]\nid = 2052\nstrings = [\"测试\", \"测试安装\"]\n"
        "[[section]]\nname = \"程序\"\n[[record]]\ntext = \"abc\"\n");
  const std::string setup = dir_ + "/zh.exe";
  ASSERT_EQ(Kiln("build " + dir_ + "/zh.toml -o " + setup + " --stub " + stub_).exitCode, 0);
  CliResult inspect = Kiln("inspect --json " + setup);
  ASSERT_EQ(inspect.exitCode, 0) << inspect.output;
  const nlohmann::json report = nlohmann::json::parse(inspect.output);
  EXPECT_EQ(report["ok"], true);
  EXPECT_EQ(report["offset"], 1024);
  EXPECT_EQ(report["crc"]["ok"], true);
  ASSERT_EQ(report["records"].size(), 1u);
  EXPECT_EQ(report["records"][0]["length"], 3);
  EXPECT_EQ(report["languages"][0]["id"], 2052);
  EXPECT_EQ(report["languages"][0]["codePage"], 936);
  EXPECT_EQ(report["languages"][0]["strings"][1], "测试安装");
  EXPECT_EQ(report["sections"][0]["name"], "程序");

  std::string damaged = Read(setup);
  damaged[damaged.size() - 2] ^= 0x55;
  Write(dir_ + "/damaged.exe", damaged);
  CliResult bad = Kiln("inspect --json " + dir_ + "/damaged.exe");
  EXPECT_EQ(bad.exitCode, 1) << bad.output;
  const nlohmann::json verdict = nlohmann::json::parse(bad.output);
  EXPECT_EQ(verdict["ok"], false);
  EXPECT_EQ(verdict["problem"], "the CRC does not match");
}

// Compressing a few MiB shows its progress on a terminal (`script` gives
// the tool one), not with -q, not into a file, and not for a payload that
// takes no time.
TEST_F(BuilderCli, ProgressOnlyOnATerminal) {
  std::string payload(3 << 20, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 2654435761u >> 13);
  Write(dir_ + "/payload.bin", payload);
  Write(dir_ + "/big.toml", "[[record]]\nfile = \"payload.bin\"\n");
  Write(dir_ + "/small.toml", "[[record]]\ntext = \"x\"\n");
  auto onTerminal = [&](const std::string& args) {
    return Kiln("-c '" + std::string(KILN_CLI_PATH) + " " + args + "' /dev/null", "script -qe");
  };
  const std::string build = "build " + dir_ + "/big.toml -o " + dir_ + "/big.exe --stub " + stub_;
  CliResult shown = onTerminal(build);
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  EXPECT_NE(shown.output.find("kiln: compressing: 3."), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find(" MB/s"), std::string::npos) << shown.output;
  for (const CliResult& silent :
       {onTerminal(build + " -q"), Kiln(build),
        onTerminal("build " + dir_ + "/small.toml -o " + dir_ + "/small.exe --stub " + stub_)}) {
    EXPECT_EQ(silent.exitCode, 0) << silent.output;
    EXPECT_EQ(silent.output.find("compressing"), std::string::npos) << silent.output;
  }
}

// extract writes each file where the installer would, below the folder
// given; what no safe path names keeps its record number; it never writes
// over a file, and a damaged installer extracts nothing.
TEST_F(BuilderCli, ExtractWritesTheFilesWhereTheInstallerPutsThem) {
  (void)!system(("mkdir -p '" + dir_ + "/app/sub'").c_str());
  Write(dir_ + "/app/a.txt", "aaa");
  Write(dir_ + "/app/sub/b.txt", "bbb");
  Write(dir_ + "/setup.toml", R"(
code = '''
main:
  extract_file OVERWRITE_NEVER "$SYSDIR\helper.dll" helper
  extract_file OVERWRITE_NEVER "..\escape.txt" escape
  return
'''
[[files]]
source = "app"
[[section]]
name = "Main"
code = "main"
[[record]]
name = "helper"
text = "dll"
[[record]]
name = "escape"
text = "outside"
)");
  const std::string setup = dir_ + "/setup.exe";
  ASSERT_EQ(Kiln("build " + dir_ + "/setup.toml -o " + setup + " --stub " + stub_).exitCode, 0);
  const std::string out = dir_ + "/out";
  CliResult extract = Kiln("extract " + setup + " -o " + out);
  ASSERT_EQ(extract.exitCode, 0) << extract.output;
  EXPECT_EQ(Read(out + "/a.txt"), "aaa");
  EXPECT_EQ(Read(out + "/sub/b.txt"), "bbb");
  EXPECT_EQ(Read(out + "/SYSDIR/helper.dll"), "dll");
  EXPECT_EQ(Read(out + "/record-1"), "outside") << extract.output;
  EXPECT_FALSE(Exists(dir_ + "/escape.txt"));
  EXPECT_NE(extract.output.find("-> " + out + "/a.txt"), std::string::npos) << extract.output;

  Write(out + "/a.txt", "mine");
  CliResult again = Kiln("extract " + setup + " -o " + out);
  EXPECT_EQ(again.exitCode, 2) << again.output;
  EXPECT_NE(again.output.find("already exists"), std::string::npos) << again.output;
  EXPECT_EQ(Read(out + "/a.txt"), "mine");

  // A byte of the stream, and of the stored CRC.
  for (size_t back : {20, 2}) {
    std::string damaged = Read(setup);
    damaged[damaged.size() - back] ^= 0x55;
    Write(dir_ + "/damaged.exe", damaged);
    CliResult bad = Kiln("extract " + dir_ + "/damaged.exe -o " + dir_ + "/out2");
    EXPECT_EQ(bad.exitCode, 1) << bad.output;
    EXPECT_FALSE(Exists(dir_ + "/out2"));
  }
}

struct BadInput {
  const char* toml;
  const char* expected;  // part of the message: file:line and field
};

TEST_F(BuilderCli, BadInputExitsOneAndWritesNothing) {
  const BadInput cases[] = {
      {"[installer]\nsilent = \n", "bad.toml:2"},
      {"[installer]\nsilentt = true\n", "bad.toml:2: installer.silentt: unknown field"},
      {"[installer]\n\ndefault_install_dir = \"$FOO\"\n",
       "bad.toml:3: installer.default_install_dir: column 1"},
      {"[[instruction]]\nop = \"OP_JUMP\"\nparams = [{ target = \"nowhere\" }]\n", "nowhere"},
      {"[[instruction]]\nop = \"OP_NOPE\"\n", "bad.toml:2: [[instruction]] 0.op"},
      {"[[record]]\nfile = \"missing.bin\"\n", "bad.toml:2: [[record]] 0.file"},
      {"[[page]]\nkind = \"license\"\naccept = \"both\"\n",
       "bad.toml:3: [[page]] 0.accept: expected checkbox or radio"},
      {"[[section]]\nname = \"a\"\ncode = \"nolabel\"\n", "bad.toml:3: [[section]] 0.code"},
      {"[[language]]\nstrings = [\"a\", \"$(L:99)\"]\n",
       "bad.toml:2: [[language]] 0.strings[1]: names language string 99"},
  };
  for (const BadInput& c : cases) {
    const std::string input = dir_ + "/bad.toml";
    const std::string out = dir_ + "/bad.exe";
    Write(input, c.toml);
    remove(out.c_str());
    CliResult run = Kiln("build " + input + " -o " + out + " --stub " + stub_);
    EXPECT_EQ(run.exitCode, 1) << c.toml << "\n" << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.toml << "\n" << run.output;
    EXPECT_FALSE(Exists(out)) << c.toml;
  }
}

// The command line itself: the version, an unknown command named, a
// missing one refused, the exit codes documented in the help.
TEST_F(BuilderCli, CommandLineAnswers) {
  const struct {
    const char* args;
    int exitCode;
    const char* expected;
  } cases[] = {
      {"--version", 0, "kiln 0."},         {"bulid x.toml", 1, "kiln: unknown command \"bulid\""},
      {"", 1, "A subcommand is required"}, {"--help", 0, "Exit codes: 0 success"},
      {"build", 1, "input is required"},   {"build x.toml -o y.exe --arch arm64", 1, "arm64"},
  };
  for (const auto& c : cases) {
    CliResult run = Kiln(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.args << "\n" << run.output;
  }
}

TEST_F(BuilderCli, WarningsAreShownAndTheBlockIsStillWritten) {
  const std::string input = dir_ + "/warn.toml";
  const std::string out = dir_ + "/warn.bin";
  Write(input, "[[page]]\nkind = \"confirm\"\npage_text = \"Only $5.00\"\n");
  CliResult run = Kiln("datablock " + input + " -o " + out);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("kiln: warning: " + input + ":3: [[page]] 0.page_text: \"$5.0\""),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(Exists(out));
}

TEST_F(BuilderCli, MissingFilesAreIoErrors) {
  const std::string out = dir_ + "/setup.exe";
  CliResult run =
      Kiln("build " KILN_EXAMPLES_DIR "/minimal.toml -o " + out + " --stub " + dir_ + "/none.exe");
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find("none.exe"), std::string::npos) << run.output;
  EXPECT_FALSE(Exists(out));
  EXPECT_EQ(Kiln("build " KILN_EXAMPLES_DIR "/minimal.toml -o " + dir_ +
                 "/no/such/dir/x.exe --stub " + stub_)
                .exitCode,
            2);
  EXPECT_EQ(Kiln("inspect " + dir_ + "/none.exe").exitCode, 2);
  EXPECT_EQ(Kiln("build").exitCode, 1);  // usage error
}

// --sign runs the command on the uninstaller (made whole at build time and
// carried as a file) and then on the installer, each checked as the stub
// will check it; a failure keeps the previous output and leaves no
// temporary file.
TEST_F(BuilderCli, SignRunsOnTheUninstallerAndThenTheInstaller) {
  const std::string input = dir_ + "/product.toml";
  const std::string out = dir_ + "/setup.exe";
  const std::string calls = dir_ + "/calls.txt";
  Write(input, "[product]\nname = \"Signed CLI\"\nscope = \"user\"\n");
  CliResult run = Kiln("build " + input + " -o " + out + " --stub " + stub_ +
                       " --sign 'sh -c \"echo \\\"$1\\\" >> " + calls + "\" sh {file}'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::istringstream lines(Read(calls));
  std::string uninstaller, installer, more;
  std::getline(lines, uninstaller);
  std::getline(lines, installer);
  EXPECT_FALSE(std::getline(lines, more)) << Read(calls);
  EXPECT_NE(uninstaller.find("/uninstall.exe"), std::string::npos) << uninstaller;
  EXPECT_FALSE(Exists(uninstaller)) << "the uninstaller's folder is left";
  EXPECT_EQ(installer.rfind(out + ".kiln-tmp-", 0), 0u) << installer;
  const CliResult inspect = Kiln("inspect " + out);
  EXPECT_EQ(inspect.exitCode, 0) << inspect.output;
  EXPECT_NE(inspect.output.find("extract_file"), std::string::npos) << inspect.output;
  EXPECT_NE(inspect.output.find("uninstall.exe"), std::string::npos) << inspect.output;
  EXPECT_EQ(inspect.output.find("write_uninstaller"), std::string::npos) << inspect.output;

  const std::string built = Read(out);
  const struct {
    const char* sign;
    const char* says;
  } failures[] = {
      // Bytes added where no certificate table is named: damage.
      {"sh -c \"printf junk >> \\\"$1\\\"\" sh {file}", "the uninstaller: "},
      {"sh -c \"case \\\"$1\\\" in *uninstall.exe) ;; *) exit 4;; esac\" sh {file}",
       "failed (exit 4)"},
      {"kiln-no-such-signing-tool {file}", "cannot start"},
  };
  for (const auto& failure : failures) {
    run = Kiln("build " + input + " -o " + out + " --stub " + stub_ + " --sign '" + failure.sign +
               "'");
    EXPECT_EQ(run.exitCode, 2) << failure.sign << ": " << run.output;
    EXPECT_NE(run.output.find(failure.says), std::string::npos) << run.output;
    EXPECT_TRUE(Read(out) == built) << failure.sign << ": the previous output is not kept";
    EXPECT_EQ(system(("ls " + dir_ + " | grep -q kiln-tmp").c_str()) == 0, false)
        << "a temporary file is left";
  }
  run = Kiln("build " + input + " -o " + out + " --stub " + stub_ +
             " --sign 'sh -c \"printf junk >> \\\"$1\\\"\" sh {file}'");
  EXPECT_NE(run.output.find("integrity check"), std::string::npos) << run.output;

  for (const char* unusable : {"'tool \"open {file}'", "'tool -in x.exe'", "''"}) {
    run = Kiln("build " + input + " -o " + out + " --stub " + stub_ + " --sign " + unusable);
    EXPECT_EQ(run.exitCode, 1) << unusable << ": " << run.output;
    EXPECT_TRUE(Read(out) == built) << unusable;
  }
}

}  // namespace
