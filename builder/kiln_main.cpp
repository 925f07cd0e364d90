// kiln: builds installers and data blocks from a TOML description and
// inspects the results.
//
//   kiln build INPUT.toml -o OUT.exe [--stub PATH] [--arch i686|x86_64] [-q]
//              [--sign COMMAND]
//   kiln datablock INPUT.toml -o OUT.bin [-q]
//   kiln inspect FILE [--json]
//   kiln extract FILE -o DIR
//   kiln --version
//
// Exit codes: 0 success (inspect: the file is sound), 1 bad input or a
// damaged file (and a command line it cannot use), 2 a file could not be
// read, written or signed.
#include <limits.h>
#include <unistd.h>

#include <stdio.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include "builder/data_block.h"
#include "builder/extract.h"
#include "builder/inspect.h"
#include "builder/inspect_json.h"
#include "builder/installer.h"
#include "builder/project.h"

namespace {

using namespace kiln::builder;

constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitIo = 2;

std::string DefaultStubPath(const std::string& arch) {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = ".";
  if (length > 0) {
    std::string path(self, static_cast<size_t>(length));
    dir = path.substr(0, path.find_last_of('/'));
  }
  return dir + "/../stubs/kiln-stub-" + arch + ".exe";
}

// Runs `work`, turning the builder's exceptions into messages and exit
// codes.
template <typename Work>
int Guarded(Work work) {
  try {
    return work();
  } catch (const InputError& error) {
    std::cerr << "kiln: " << error.what() << "\n";
    return kExitBadInput;
  } catch (const std::invalid_argument& error) {
    std::cerr << "kiln: " << error.what() << "\n";
    return kExitBadInput;
  } catch (const std::length_error& error) {
    std::cerr << "kiln: " << error.what() << "\n";
    return kExitBadInput;
  } catch (const std::exception& error) {  // IoError among them
    std::cerr << "kiln: " << error.what() << "\n";
    return kExitIo;
  }
}

void PrintWarnings(const DataBlockInput& project) {
  for (const std::string& warning : project.warnings)
    std::cerr << "kiln: warning: " << warning << "\n";
}

// Bytes in, bytes out and the rate on one line of standard error, redrawn
// at most five times a second; the line is ended by Finish().
class ProgressLine {
 public:
  CompressProgress Hook() {
    return [this](uint64_t in, uint64_t out) {
      in_ = in;
      out_ = out;
      const auto now = std::chrono::steady_clock::now();
      // A payload under a MiB is done before anyone could read a line.
      if (!shown_ && in < (1u << 20)) return;
      if (shown_ && now - last_ < std::chrono::milliseconds(200)) return;
      last_ = now;
      Draw();
    };
  }
  // The figures at the end, and the line ended.
  void Finish() {
    if (!shown_) return;
    Draw();
    fputc('\n', stderr);
  }

 private:
  void Draw() {
    shown_ = true;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    fprintf(stderr, "\rkiln: compressing: %.1f MB in, %.1f MB out, %.1f MB/s   ", in_ / 1e6,
            out_ / 1e6, seconds > 0 ? in_ / 1e6 / seconds : 0.0);
    fflush(stderr);
  }

  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_ = start_;
  uint64_t in_ = 0, out_ = 0;
  bool shown_ = false;
};

// Progress goes to a person watching: not with -q, not into a file or pipe.
bool ShowsProgress(bool quiet) { return !quiet && isatty(STDERR_FILENO); }

constexpr const char* kCommands[] = {"build", "datablock", "inspect", "extract"};

// A first word that is neither an option nor a command is named, rather
// than reported as a missing command.
bool IsUnknownCommand(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return false;
  for (const char* command : kCommands)
    if (std::string(argv[1]) == command) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (IsUnknownCommand(argc, argv)) {
    std::cerr << "kiln: unknown command \"" << argv[1]
              << "\" (commands: build, datablock, inspect, extract; see kiln --help)\n";
    return kExitBadInput;
  }
  CLI::App app{"kiln: build self-extracting installers"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("kiln ") + KILN_VERSION);
  app.footer(
      "Exit codes: 0 success (inspect: the file is sound); 1 a description with an error, a\n"
      "damaged file or an unusable command line; 2 a file that could not be read, written\n"
      "or signed.\n"
      "Installers are 32-bit (--arch i686) unless --arch x86_64 is given: a 32-bit installer\n"
      "runs on every Windows; choose x86_64 only for 64-bit plug-ins.");

  std::string input, output, stub, arch = "i686", file;
  bool quiet = false;
  CLI::App* build = app.add_subcommand("build", "Build an installer: stub and data block");
  build->add_option("input", input, "Installer description (TOML)")->required();
  build->add_option("-o,--output", output, "Installer to write")->required();
  build->add_option("--stub", stub,
                    "Stub executable (default: <kiln dir>/../stubs/kiln-stub-<arch>.exe)");
  build->add_option("--arch", arch, "Stub architecture when --stub is not given")
      ->check(CLI::IsMember({"i686", "x86_64"}));
  build->add_flag("-q,--quiet", quiet, "No progress while compressing");
  std::string sign;
  build->add_option("--sign", sign,
                    "Sign the uninstaller and the installer: a command run without a shell, "
                    "{file} the file to sign in place, or {out} where to write it signed");

  CLI::App* datablock = app.add_subcommand("datablock", "Write the bare data block");
  datablock->add_option("input", input, "Installer description (TOML)")->required();
  datablock->add_option("-o,--output", output, "Data block to write")->required();
  datablock->add_flag("-q,--quiet", quiet, "No progress while compressing");

  CLI::App* inspect =
      app.add_subcommand("inspect", "Check an installer or data block and list its contents");
  inspect->add_option("file", file, "Installer or data block")->required();
  bool json = false;
  inspect->add_flag("--json", json, "One JSON object, for programs");

  CLI::App* extract = app.add_subcommand(
      "extract", "Write an installer's files where its extract_file instructions put them");
  extract->add_option("file", file, "Installer or data block")->required();
  extract->add_option("-o,--output", output, "Folder to write into (files in it are kept)")
      ->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? kExitOk : kExitBadInput;
  }

  if (*build) {
    return Guarded([&] {
      std::vector<uint8_t> stubBytes = ReadFileBytes(stub.empty() ? DefaultStubPath(arch) : stub);
      const FileSigner signer = build->count("--sign") > 0 ? SignerFor(sign) : FileSigner();
      DataBlockInput project = LoadProject(input, &stubBytes, signer);
      PrintWarnings(project);
      ProgressLine line;
      if (ShowsProgress(quiet)) project.progress = line.Hook();
      WriteInstallerFile(output, stubBytes, project, true, signer);
      line.Finish();
      return kExitOk;
    });
  }
  if (*datablock) {
    return Guarded([&] {
      DataBlockInput project = LoadProject(input);
      PrintWarnings(project);
      ProgressLine line;
      if (ShowsProgress(quiet)) project.progress = line.Hook();
      WriteInstallerFile(output, {}, project, false);
      line.Finish();
      return kExitOk;
    });
  }
  if (*extract) {
    return Guarded([&] {
      for (const ExtractedRecord& entry : ExtractInstaller(ReadFileBytes(file), output))
        std::cout << "record " << entry.index << " -> " << output << "/" << entry.path << "\n";
      return kExitOk;
    });
  }
  if (json) {
    return Guarded([&] {
      const nlohmann::json report = InspectJson(ReadFileBytes(file));
      std::cout << report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
      return report.value("ok", false) ? kExitOk : kExitBadInput;
    });
  }
  return Guarded([&] {
    const bool sound = Inspect(ReadFileBytes(file), std::cout);
    std::cout << (sound ? "result: ok\n" : "result: damaged\n");
    return sound ? kExitOk : kExitBadInput;
  });
}
