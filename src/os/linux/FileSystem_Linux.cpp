#include "os/linux/FileSystem.h"

#include <algorithm>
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
    std::sort(names.begin(), names.end());
    return true;
}

} // namespace OS::FileSystem
