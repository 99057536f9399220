/*
 * Wraps POSIX file-system calls so that callers get a fallback path, a Type or a bool instead of
 * having to inspect errno. QueueEntries builds on ListDirectory and relies on its sorted result.
 * The directory stream and the getcwd buffer are released before their functions return.
 */
#include "os/linux/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OS::FileSystem {

std::string HomeDirectory()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return "/";
}

std::string CurrentDirectory()
{
    // With a null buffer the C library allocates one of the needed size, which must be freed after
    // the copy.
    char* cwd = getcwd(nullptr, 0);
    if (!cwd)
        return "/";
    std::string result = cwd;
    std::free(cwd);
    return result;
}

Type TypeOf(const std::string& path)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return Type::Missing;
    // Whatever exists and is not a directory counts as File, devices and sockets included.
    return S_ISDIR(st.st_mode) ? Type::Directory : Type::File;
}

bool IsRealDirectory(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ListDirectory(const std::string& directory, std::vector<std::string>& names)
{
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return false;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    // Sorts the whole vector, so names the caller already had in it are mixed in with the new
    // ones.
    std::sort(names.begin(), names.end());
    return true;
}

void QueueEntries(const std::string& directory, const std::string& prefix, std::vector<std::string>& pending)
{
    std::vector<std::string> names;
    if (ListDirectory(directory, names))
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            pending.push_back(prefix + *it);
}

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 counts as failure; retrying it could loop forever.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace OS::FileSystem
