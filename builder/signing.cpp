/*
 * Runs a person's signing command on a finished file and then checks the file it leaves behind.
 * SignerFor splits the command once, so a malformed command throws before a file is touched; the
 * function it returns calls RunSignCommand and then CheckAsTheStubWould for each path. The check
 * borrows the global BlockIo that ScanDataBlock reads through and puts the old value back
 * afterwards, so other users of BlockIo must not run at the same time.
 */
#include "builder/signing.h"

#include <errno.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "datablock/datablock_io.h"
#include "datablock/header_scan.h"

extern char** environ;

namespace kiln::builder {

namespace {

constexpr char kFile[] = "{file}";
constexpr char kOut[] = "{out}";

// The search resumes behind the inserted text, so a path that itself contains the placeholder
// cannot make the loop run forever.
std::string Replaced(std::string word, const std::string& from, const std::string& to) {
  for (size_t at = word.find(from); at != std::string::npos; at = word.find(from, at + to.size()))
    word.replace(at, from.size(), to);
  return word;
}

bool Names(const std::vector<std::string>& words, const char* placeholder) {
  for (const std::string& word : words)
    if (word.find(placeholder) != std::string::npos) return true;
  return false;
}

// Runs the words and waits; returns the exit status. Throws SigningError
// when the command cannot start or is killed.
int RunAndWait(const std::vector<std::string>& words) {
  // The pointers borrow the strings in `words`, which must stay unchanged until the spawn; the
  // null entry ends the array.
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH and returns its error number instead of setting errno, hence
  // strerror(spawned).
  const int spawned = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) {
    throw SigningError("the signing command " + words[0] + " cannot start: " + strerror(spawned));
  }
  int status = 0;
  // A signal that arrives in this process interrupts the wait without ending the child, so EINTR
  // means wait again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      throw SigningError("lost the signing command: " + std::string(strerror(errno)));
  }
  if (WIFSIGNALED(status)) {
    throw SigningError("the signing command " + words[0] + " was killed by signal " +
                       std::to_string(WTERMSIG(status)));
  }
  return WEXITSTATUS(status);
}

struct FileReader {
  FILE* file;
};

// A short read counts as a failure, even when some bytes arrived.
bool ReadOwn(void* context, void* buffer, uint32_t count) {
  return fread(buffer, 1, count, static_cast<FileReader*>(context)->file) == count;
}

bool SeekOwn(void* context, uint32_t offset) {
  return fseeko(static_cast<FileReader*>(context)->file, off_t(offset), SEEK_SET) == 0;
}

}  // namespace

std::vector<std::string> SignCommandWords(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    // Set before the quotes are looked at, so '' still yields a word, an empty one. Quoted and
    // bare pieces join: a'b c'd is the single word "ab cd".
    inWord = true;
    if (c == '\'') {
      const size_t end = command.find('\'', i + 1);
      if (end == std::string::npos) throw std::invalid_argument("--sign: a ' is not closed");
      word += command.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= command.size()) throw std::invalid_argument("--sign: a \" is not closed");
        if (command[i] == '"') break;
        // Steps over the backslash so that the line below adds the escaped character; before any
        // other character the backslash itself is kept.
        if (command[i] == '\\' && i + 1 < command.size() &&
            (command[i + 1] == '"' || command[i + 1] == '\\'))
          ++i;
        word += command[i];
      }
    } else if (c == '\\' && i + 1 < command.size()) {
      word += command[++i];
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  if (words.empty()) throw std::invalid_argument("--sign: the command is empty");
  if (!Names(words, kFile))
    throw std::invalid_argument("--sign: the command must name the file to sign as {file}");
  return words;
}

void RunSignCommand(const std::vector<std::string>& words, const std::string& path) {
  // Lying beside `path` keeps the later rename within one directory, and the process id separates
  // builders that run at once.
  const std::string out = path + ".signed-" + std::to_string(getpid());
  const bool writesOut = Names(words, kOut);
  // Clears a leftover of the same name; otherwise the access check below could take it for this
  // run's result.
  if (writesOut) remove(out.c_str());
  // Placeholders are filled after splitting, so a path with blanks stays one argument.
  std::vector<std::string> filled;
  for (const std::string& word : words)
    filled.push_back(Replaced(Replaced(word, kFile, path), kOut, out));
  const int status = RunAndWait(filled);
  if (status != 0) {
    if (writesOut) remove(out.c_str());
    throw SigningError("the signing command failed (exit " + std::to_string(status) + ") on " +
                       path);
  }
  if (!writesOut) return;
  if (access(out.c_str(), F_OK) != 0)
    throw SigningError("the signing command wrote no " + out + " ({out})");
  if (rename(out.c_str(), path.c_str()) != 0) {
    // Saved first, because remove may change errno.
    const std::string reason = strerror(errno);
    remove(out.c_str());
    throw SigningError("cannot rename " + out + " to " + path + ": " + reason);
  }
}

void CheckAsTheStubWould(const std::string& path) {
  FileReader reader{fopen(path.c_str(), "rb")};
  if (!reader.file) throw SigningError("cannot open " + path + ": " + strerror(errno));
  const bool sized = fseeko(reader.file, 0, SEEK_END) == 0;
  const off_t size = sized ? ftello(reader.file) : -1;
  const DataBlockIo saved = BlockIo;
  BlockIo = DataBlockIo{};
  BlockIo.context = &reader;
  BlockIo.readOwn = ReadOwn;
  BlockIo.seekOwn = SeekOwn;
  BlockIo.progress = [](void*, ProgressEvent) {};
  ScanResult result{};
  // Measuring left the position at the end, so the scan needs the seek to 0. A failed measurement
  // gives size -1 and fails here, as does a size that 32 bits cannot hold.
  const bool passed = size > 0 && size <= off_t(UINT32_MAX) && SeekOwn(&reader, 0) &&
                      ScanDataBlock(uint32_t(size), DBF_SILENT, &result);
  // Restored before anything is thrown: `reader` is a local, and BlockIo must not keep pointing at
  // it.
  BlockIo = saved;
  fclose(reader.file);
  if (!passed) {
    throw SigningError(path + " fails the integrity check after signing" +
                       std::string(result.offset ? "" : " (no data block found)") +
                       ": the signing command must add a certificate table at the end and "
                       "change nothing else");
  }
}

FileSigner SignerFor(const std::string& command) {
  const std::vector<std::string> words = SignCommandWords(command);
  return [words](const std::string& path) {
    RunSignCommand(words, path);
    CheckAsTheStubWould(path);
  };
}

}  // namespace kiln::builder
