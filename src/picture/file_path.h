#pragma once

#include <string>

namespace velmira {

// File names are bytes, as the system takes them: nothing here decodes them.

// The path as the user would see it in full: absolute, "." and ".." resolved
// by name as the file dialogs do (links are not followed). Files are opened
// under this path too, so a message names the file that was tried.
std::string FullPath(const std::string& path);

// The file a path finally names, following symbolic links (also one whose
// target does not exist yet). Throws EFCreateError for a loop of links.
std::string FollowLinks(const std::string& path);

}  // namespace velmira
