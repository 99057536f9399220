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
// Adds the directory's entries to the back of a walk's queue, each as
// prefix + name, so that taking from the back yields them in name order.
void QueueEntries(const std::string& directory, const std::string& prefix, std::vector<std::string>& pending);

// Writes the whole text, through interrupted and short writes.
bool WriteAll(int fd, const std::string& text);

} // namespace OS::FileSystem
