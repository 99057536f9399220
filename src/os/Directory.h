// Path joining and directory walking on plain strings, for tools and code
// that has no use for Path objects.
#pragma once

#include <string>
#include <vector>

namespace OS {

class DirectoryManager {
public:
    static DirectoryManager* SharedManager();

    // Joins the null-ended pieces: a relative first piece is joined to the
    // working directory, every further piece is appended as a component.
    // The narrow form leaves the result as joined; the wide form
    // standardises it.
    std::string AppendPath(const char* first, ...) __attribute__((sentinel));
    std::wstring AppendPath(const wchar_t* first, ...) __attribute__((sentinel));

    // The path without its last component.
    std::string GetDirectory(const std::string& path);
    // Absolute (against the working directory) and standardised.
    std::string GetAbsolutePath(const std::string& path);
    bool DoesPathExist(const std::string& path, bool* isDirectory = nullptr);
    // The bytes to hand to the file system for a wide path.
    std::string CFilePath(const std::wstring& path);
};

// Entry names below a directory, relative to it, in byte order; a recursive
// walk lists a directory's contents right after the directory.
class DirectoryIterator {
public:
    DirectoryIterator(const std::wstring& directory, bool recursive);

    bool IsAtEnd() const { return pending.empty(); }
    // The current entry; only while not at the end.
    const std::wstring& operator*() const { return current; }
    DirectoryIterator& operator++();

private:
    void takeNext();

    std::string root;
    bool recursive;
    std::vector<std::string> pending; // the next one last
    std::wstring current;
};

} // namespace OS
