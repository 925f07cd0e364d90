// Signing what the builder writes with a command the person gives, such as
//   osslsigncode sign -pkcs12 cert.p12 -readpass pass.txt -in {file} -out {out}
//   signtool sign /f cert.pfx /fd sha256 {file}
// and checking the signed file as the stub will.
#ifndef KILN_BUILDER_SIGNING_H
#define KILN_BUILDER_SIGNING_H

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiln::builder {

// Signs the finished executable at `path` in place; throws SigningError.
using FileSigner = std::function<void(const std::string& path)>;

// The signing command failed, or its result is not a sound executable.
class SigningError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The words of `command`, split as a POSIX shell splits them but without
// expanding anything: blanks separate words, '...' keeps every byte,
// "..." keeps every byte but \" and \\ (escapes), and a backslash
// elsewhere keeps the next byte. Throws std::invalid_argument for an
// unclosed quote, an empty command, or one that never names {file}.
std::vector<std::string> SignCommandWords(const std::string& command);

// Runs `words` (no shell in between) with every {file} replaced by `path`
// and every {out} by a path beside it; a command that names {out} writes
// the signed file there, and it then replaces `path`. Throws SigningError
// when the command cannot start, ends with a failure, or leaves no {out};
// nothing of {out} is then left, and `path` holds what the command did to
// it (the builder signs temporary files, which it then drops).
void RunSignCommand(const std::vector<std::string>& words, const std::string& path);

// The FileSigner of a --sign command: RunSignCommand, then the check the
// stub makes at start (CheckAsTheStubWould).
FileSigner SignerFor(const std::string& command);

// Reads the executable at `path` in pieces and checks its data block as
// the stub does at start: header, sizes, certificate table and CRC.
// Throws SigningError naming the problem.
void CheckAsTheStubWould(const std::string& path);

}  // namespace kiln::builder

#endif
