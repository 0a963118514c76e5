#include "picture/file_path.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "picture/picture_failures.h"

namespace velmira {
namespace {

// As the system itself gives up on links.
constexpr int kMostLinks = 40;

// The target of a symbolic link, or nullopt-like empty when path is no link.
bool ReadLink(const std::string& path, std::string& target) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string FullPath(const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  if (absolute.empty()) return path;
  return absolute.lexically_normal().string();
}

std::string FollowLinks(const std::string& path) {
  std::filesystem::path current = FullPath(path);
  std::string target;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    if (!ReadLink(current.string(), target)) return current.string();
    // A relative target is relative to the link's own folder.
    current = (current.parent_path() / target).lexically_normal();
  }
  throw CreateFailure(path, ELOOP);
}

}  // namespace velmira
