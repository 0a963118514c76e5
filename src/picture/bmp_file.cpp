#include "picture/bmp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

#include "picture/bmp_failures.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"

namespace velmira {
namespace {

// The path as the user would see it in full: absolute, "." and ".." resolved
// by name as the file dialogs do (links are not followed). Files are opened
// under this path too, so the message names the file that was tried.
std::string FullPath(const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  if (absolute.empty()) return path;
  return absolute.lexically_normal().string();
}

// The system's text for an error, without trailing blanks, line breaks and
// full stops.
std::string SystemText(int error) {
  std::string text = std::strerror(error);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

EFOpenError OpenFailure(const std::string& path, int error) {
  return EFOpenError("ファイル " + FullPath(path) + " は開けません。 " + SystemText(error) + " ");
}

EFCreateError CreateFailure(const std::string& path, int error) {
  return EFCreateError("ファイル \"" + FullPath(path) + "\" を作成できません。" +
                       SystemText(error));
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  const FileDescriptor file(::open(FullPath(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) throw OpenFailure(path, errno);
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) throw OpenFailure(path, errno);
  if (S_ISDIR(status.st_mode)) throw OpenFailure(path, EISDIR);
  std::vector<std::uint8_t> bytes;
  if (S_ISREG(status.st_mode)) bytes.reserve(static_cast<std::size_t>(status.st_size));
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EReadError();
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

// Why the target cannot be created, as the system tells it: QSaveFile only
// reports Qt's own texts, so the reasons that matter are found again here.
int CreateErrorOf(const std::string& path) {
  const std::filesystem::path target(path);
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (::access(path.c_str(), W_OK) != 0) return errno;
    return EACCES;
  }
  if (errno != ENOENT) return errno;
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (::stat(folder.c_str(), &status) != 0) return errno;
  if (!S_ISDIR(status.st_mode)) return ENOTDIR;
  if (::access(folder.c_str(), W_OK) != 0) return errno;
  return EACCES;
}

// A device or pipe that already exists is written in place: replacing it by
// a renamed temporary file would put a plain file where the device was.
bool IsExistingSpecialFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

void WriteBytes(QFileDevice& file, std::span<const std::uint8_t> bytes) {
  const auto size = static_cast<qint64>(bytes.size());
  if (size > 0 && file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
    throw EWriteError();
  }
}

void WriteAll(QFileDevice& file, const BmpFileParts& bytes) {
  WriteBytes(file, bytes.head);
  WriteBytes(file, bytes.pixels);
}

void WriteInPlace(const BmpFileParts& bytes, const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) throw CreateFailure(path, CreateErrorOf(path));
  WriteAll(file, bytes);
  if (!file.flush()) throw EWriteError();
}

void WriteThroughTemporaryFile(const BmpFileParts& bytes, const std::string& path) {
  QSaveFile file(QString::fromStdString(path));
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly)) throw CreateFailure(path, CreateErrorOf(path));
  try {
    WriteAll(file, bytes);
  } catch (const EWriteError&) {
    file.cancelWriting();
    throw;
  }
  if (!file.commit()) throw EWriteError();
}

}  // namespace

Bitmap LoadBmpFile(const std::string& path) {
  return ReadBmp(ReadWholeFile(path));
}

void SaveBmpFile(const Bitmap& picture, const std::string& path) {
  const BmpFileParts bytes = EncodeBmpParts(picture);
  const std::string target = FullPath(path);
  if (IsExistingSpecialFile(target)) {
    WriteInPlace(bytes, target);
  } else {
    WriteThroughTemporaryFile(bytes, target);
  }
}

}  // namespace velmira
