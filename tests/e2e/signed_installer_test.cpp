// Installers signed with osslsigncode after they were built, under wine:
// the signature verifies, the installer passes its own check and installs
// (and `kiln inspect` agrees),
// its uninstaller (unsigned) removes everything, a re-signed installer
// still installs, and a changed byte or a security directory that names
// anything but the table at the end is damage.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "builder/inspect.h"
#include "builder/installer.h"
#include "builder/project.h"
#include "datablock/pe_signature.h"
#include "tests/e2e/files_support.h"
#include "tests/e2e/wine_registry.h"

namespace kiln::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kDamaged = 2;

class SignedInstaller : public ::testing::Test {
 protected:
  // A self-signed code-signing certificate, made once for the suite.
  static void SetUpTestSuite() {
    keys_ = ScratchDir("signing-keys");
    const Command made = RunCommand(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Kiln Test' "
        "-addext extendedKeyUsage=codeSigning -keyout '" +
        (keys_ / "key.pem").string() + "' -out '" + (keys_ / "cert.pem").string() + "' 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
  }

  void SetUp() override {
    product_ = "Kiln Signed " + TestArch();
    folder_ = "C:\\KilnSigned-" + TestArch();
    dir_ = ScratchDir("signed-installer");
    DeleteKey(std::string("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
              product_);
    fs::remove_all(HostPath(folder_));
    MakeFile(dir_ / "app/readme.txt", "signed readme");
    BuildUserProduct(dir_, product_);
  }

  // `in` signed into `out`.
  void Sign(const fs::path& in, const fs::path& out) {
    fs::remove(out);
    const Command signed_ =
        RunCommand("osslsigncode sign -certs '" + (keys_ / "cert.pem").string() + "' -key '" +
                   (keys_ / "key.pem").string() + "' -in '" + in.string() + "' -out '" +
                   out.string() + "' 2>&1");
    ASSERT_EQ(signed_.status, 0) << signed_.output;
  }

  // The --sign command that signs with the suite's certificate.
  std::string SignCommand() const {
    return "osslsigncode sign -certs '" + (keys_ / "cert.pem").string() + "' -key '" +
           (keys_ / "key.pem").string() + "' -in {file} -out {out}";
  }

  bool Verifies(const fs::path& exe) {
    return RunCommand("osslsigncode verify -in '" + exe.string() + "' -CAfile '" +
                      (keys_ / "cert.pem").string() + "' >/dev/null 2>&1")
               .status == 0;
  }

  int Install(const fs::path& exe) {
    const RunResult run =
        RunWindowsProgram(exe, RunOptions{{"/S", "/D=" + folder_}, {}, 60, false});
    return run.timedOut ? -1 : run.exitCode;
  }

  static fs::path keys_;
  std::string product_, folder_;
  fs::path dir_;
};

fs::path SignedInstaller::keys_;

TEST_F(SignedInstaller, VerifiesInstallsAndUninstalls) {
  Sign(dir_ / "setup.exe", dir_ / "signed.exe");
  ASSERT_TRUE(Verifies(dir_ / "signed.exe"));
  EXPECT_FALSE(Verifies(dir_ / "setup.exe")) << "the unsigned one has no signature to verify";
  std::ostringstream report;
  EXPECT_TRUE(builder::Inspect(ReadFileBytes(dir_ / "signed.exe"), report)) << report.str();
  EXPECT_NE(report.str().find("signature: certificate table at "), std::string::npos)
      << report.str();
  ASSERT_EQ(Install(dir_ / "signed.exe"), 0);
  const fs::path target = HostPath(folder_);
  EXPECT_EQ(FileText(target / "readme.txt"), "signed readme");

  // The uninstaller the signed installer wrote is a program of its own:
  // unsigned, passing its own check.
  const Bytes uninstaller = ReadFileBytes(target / "uninstall.exe");
  SignatureFields fields;
  EXPECT_EQ(ReadSignatureFields(uninstaller.data(), 512, uint32_t(uninstaller.size()), &fields),
            SIGNATURE_NONE);
  const RunResult removed =
      RunWindowsProgram(target / "uninstall.exe", RunOptions{{"/S"}, {}, 60, false});
  ASSERT_EQ(removed.exitCode, 0);
  EXPECT_TRUE(WaitGone(target)) << "the installation folder is left";

  // Signed again, over the first signature.
  Sign(dir_ / "signed.exe", dir_ / "resigned.exe");
  ASSERT_TRUE(Verifies(dir_ / "resigned.exe"));
  EXPECT_EQ(Install(dir_ / "resigned.exe"), 0);
  EXPECT_EQ(RunWindowsProgram(target / "uninstall.exe", RunOptions{{"/S"}, {}, 60, false}).exitCode,
            0);
  EXPECT_TRUE(WaitGone(target));
}

// Built with a signing command: the uninstaller, made whole at build time,
// is signed as well and installed as a file; both verify, both run.
TEST_F(SignedInstaller, BuiltWithASigningCommandBothProgramsAreSigned) {
  const builder::FileSigner signer = builder::SignerFor(SignCommand());
  const builder::DataBlockInput input =
      builder::LoadProject((dir_ / "setup.toml").string(), &TestStub(), signer);
  builder::WriteInstallerFile((dir_ / "built-signed.exe").string(), TestStub(), input, true,
                              signer);
  ASSERT_TRUE(Verifies(dir_ / "built-signed.exe"));
  ASSERT_EQ(Install(dir_ / "built-signed.exe"), 0);
  const fs::path target = HostPath(folder_);
  EXPECT_EQ(FileText(target / "readme.txt"), "signed readme");
  EXPECT_TRUE(Verifies(target / "uninstall.exe")) << "the installed uninstaller is not signed";
  const RunResult removed =
      RunWindowsProgram(target / "uninstall.exe", RunOptions{{"/S"}, {}, 60, false});
  ASSERT_EQ(removed.exitCode, 0);
  EXPECT_TRUE(WaitGone(target)) << "the installation folder is left";
  EXPECT_FALSE(KeyExists(
      std::string("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + product_));
}

// A byte changed after signing fails both checks; a security directory that
// names a table in the data block, past the end or short of it is damage.
TEST_F(SignedInstaller, ChangedBytesAndMisplacedTablesAreDamage) {
  Sign(dir_ / "setup.exe", dir_ / "signed.exe");
  const Bytes good = ReadFileBytes(dir_ / "signed.exe");
  SignatureFields fields;
  ASSERT_EQ(ReadSignatureFields(good.data(), 512, uint32_t(good.size()), &fields),
            SIGNATURE_AT_END);
  const size_t blockStart = (TestStub().size() + 511) / 512 * 512;

  Bytes changed = good;
  changed[blockStart + 100] ^= 1;
  WriteFileBytes(dir_ / "changed.exe", changed);
  EXPECT_FALSE(Verifies(dir_ / "changed.exe"));
  EXPECT_EQ(Install(dir_ / "changed.exe"), kDamaged);
  std::ostringstream report;
  EXPECT_FALSE(builder::Inspect(changed, report)) << report.str();

  const uint32_t table = fields.tableOffset, size = fields.tableSize;
  const struct {
    const char* what;
    uint32_t table, size;
  } cases[] = {
      {"into the data block", uint32_t(blockStart + 512), uint32_t(good.size() - blockStart - 512)},
      {"past the end", table, size + 8},
      {"short of the end", table, size - 8},
  };
  for (const auto& c : cases) {
    Bytes file = good;
    for (int i = 0; i < 4; ++i) {
      file[fields.securityEntryOffset + i] = uint8_t(c.table >> (8 * i));
      file[fields.securityEntryOffset + 4 + i] = uint8_t(c.size >> (8 * i));
    }
    WriteFileBytes(dir_ / "misplaced.exe", file);
    EXPECT_EQ(Install(dir_ / "misplaced.exe"), kDamaged) << c.what;
    std::ostringstream report;
    EXPECT_FALSE(builder::Inspect(file, report)) << c.what << "\n" << report.str();
  }
  EXPECT_FALSE(fs::exists(HostPath(folder_) / "readme.txt")) << "a damaged installer installed";
}

}  // namespace
}  // namespace kiln::e2e
