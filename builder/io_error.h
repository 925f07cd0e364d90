// The error of a file that could not be read or written.
#ifndef KILN_BUILDER_IO_ERROR_H
#define KILN_BUILDER_IO_ERROR_H

#include <stdexcept>

namespace kiln::builder {

class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kiln::builder

#endif
