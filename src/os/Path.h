// Absolute file paths of everything the game reads, and the enumeration of
// the content directories. A path is also the key of the renderer's caches,
// so equal texts compare and hash equal, whatever they were made from.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace OS {

class Path {
public:
    // UTF-8. A relative name is joined to the working directory and
    // standardised; an absolute name ("/..." or "~", "~/...", whose "~" is
    // replaced by the home directory) is otherwise kept exactly as given.
    Path(const char* name);
    // 32-bit code points, otherwise as the UTF-8 form.
    Path(const wchar_t* name);
    // An already-absolute text, taken as it is: neither joined nor standardised.
    explicit Path(const std::string& absolute);
    Path(const Path&) = default;
    Path& operator=(const Path&) = default;
    ~Path();

    // A new Path the caller deletes. An absolute name is taken as given;
    // otherwise it is resolved against this path when it named a directory
    // at construction, else against this path's parent directory.
    Path* RelativePath(const char* name) const;
    Path* RelativePath(const wchar_t* name) const;

    // The working directory at the first call; the same object ever after.
    static Path* GetStartPath();

    bool Exists() const;
    // Whether the path named a directory when this object was made; never
    // refreshed.
    bool IsDirectory() const { return isDirectory; }
    // Valid while this object lives and is not assigned to.
    const char* CString() const { return path.c_str(); }
    const std::string& String() const { return path; }
    unsigned Hash() const;
    // Texts only: a directory and a file Path with one text are equal.
    bool operator==(const Path& other) const { return path == other.path; }
    bool operator!=(const Path& other) const { return !(*this == other); }

    // The way from this path's directory to other, as "../x/y"; a new array
    // the caller frees with delete[].
    char* RelativeStringToPath(const Path* other) const;

    // Lexical standardising of an absolute text: a leading "~" becomes the
    // home directory, repeated separators and "." components go, ".." takes
    // the component before it with it, a trailing separator goes.
    static std::string Standardize(const std::string& text);
    // base and name with one separator between them.
    static std::string Join(const std::string& base, const std::string& name);
    // The text without its last component: "/" for a name at the root,
    // "" for a name without a separator.
    static std::string Parent(const std::string& text);

private:
    void determineType();

    std::string path;
    bool isDirectory = false;
};

struct HashPath {
    std::size_t operator()(const Path& p) const { return p.Hash(); }
};

// Walks one directory: "." and ".." are skipped, hidden entries included,
// entries come in byte order of their names (directories visited
// recursively list their contents right after themselves).
class PathIterator {
public:
    // The directory is borrowed and must outlive the iterator.
    PathIterator(Path* directory, bool recursive);
    ~PathIterator();
    PathIterator(const PathIterator&) = delete;
    PathIterator& operator=(const PathIterator&) = delete;

    // The next entry, owned by the iterator and deleted by the next call;
    // null at the end, or at once when the directory cannot be read.
    Path* GetNextPath();

private:
    Path* directory;
    Path* current = nullptr;
    bool recursive;
    // Names relative to the directory, the next one last.
    std::vector<std::string> pending;
};

} // namespace OS

namespace std {
template <>
struct hash<OS::Path> {
    size_t operator()(const OS::Path& p) const { return p.Hash(); }
};
} // namespace std
