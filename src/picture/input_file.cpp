#include "picture/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "picture/file_path.h"
#include "picture/picture_failures.h"

namespace velmira {
namespace {

int OpenToRead(const std::string& path) {
  const int fd = ::open(FullPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw OpenFailure(path, errno);
  struct stat status {};
  const int error = ::fstat(fd, &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
  if (error != 0) {
    ::close(fd);
    throw OpenFailure(path, error);
  }
  return fd;
}

}  // namespace

InputFile::InputFile(const std::string& path) : fd_(OpenToRead(path)), source_(fd_) {}

InputFile::~InputFile() {
  ::close(fd_);
}

}  // namespace velmira
