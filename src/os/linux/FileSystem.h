// The few file-system calls the platform services make on Linux, kept apart
// from the portable path logic.
#pragma once

#include <string>
#include <vector>

namespace OS::FileSystem {

// $HOME, else the password database's entry; "/" when neither says.
std::string HomeDirectory();
// The working directory now; "/" when it cannot be found (it was removed).
std::string CurrentDirectory();

enum class Type { Missing, File, Directory };
// Follows symbolic links.
Type TypeOf(const std::string& path);
// Does not follow a symbolic link, so recursive walks cannot loop.
bool IsRealDirectory(const std::string& path);

// The entry names of a directory, without "." and "..", sorted bytewise;
// false when it cannot be read.
bool ListDirectory(const std::string& directory, std::vector<std::string>& names);

} // namespace OS::FileSystem
