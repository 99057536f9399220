/*
 * Resolves, compares and walks paths, mostly as pure text. The constructors taking a C string
 * resolve a relative name against the working directory, while the one taking a std::string stores
 * it as given, so its callers pass finished paths. Whether a path is a directory is looked up once
 * at construction, but Exists() asks the file system each time. Paths returned by RelativePath()
 * belong to the caller, those from PathIterator to the iterator.
 */
#include "os/Path.h"

#include "os/Text.h"
#include "os/linux/FileSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace OS {

namespace {

bool isTildeName(const std::string& name)
{
    // Only "~" alone or before a slash counts; "~name" is an ordinary relative name.
    return !name.empty() && name[0] == '~' && (name.size() == 1 || name[1] == '/');
}

bool isAbsoluteName(const std::string& name)
{
    return (!name.empty() && name[0] == '/') || isTildeName(name);
}

// "~" and "~/..." name the home directory; the rest stays as given.
std::string expandTilde(const std::string& name)
{
    if (!isTildeName(name))
        return name;
    std::string home = FileSystem::HomeDirectory();
    if (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (name.size() == 1)
        return home;
    // The remainder starts with a slash, so a home of "/" is dropped to avoid "//x".
    return (home == "/" ? std::string() : home) + name.substr(1);
}

std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        // Empty pieces are left out, so "/a//b/" gives a and b.
        if (j > i)
            parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// A relative name made absolute against base and standardised.
std::string resolve(const std::string& base, const std::string& name)
{
    // Absolute and tilde names skip Standardize(), so "/a/../b" stays as written.
    if (isAbsoluteName(name))
        return expandTilde(name);
    return Path::Standardize(Path::Join(base, name));
}

} // namespace

std::string Path::Join(const std::string& base, const std::string& name)
{
    // An empty base adds no slash, which would turn a relative name into an absolute one.
    if (base.empty() || base.back() == '/')
        return base + name;
    return base + "/" + name;
}

std::string Path::Parent(const std::string& text)
{
    std::string p = text;
    // Trailing slashes go first, so that "/a/b/" gives "/a" and not "/a/b". A single "/" is kept
    // and is its own parent.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    return p.substr(0, slash);
}

std::string Path::Standardize(const std::string& text)
{
    const std::string expanded = expandTilde(text);
    const bool absolute = !expanded.empty() && expanded[0] == '/';
    std::vector<std::string> kept;
    for (std::string& part : components(expanded)) {
        if (part == ".")
            continue;
        if (part == "..") {
            // Cancels the previous component unless that is itself an unresolved "..": "a/../../b"
            // becomes "../b". This works on text alone and does not consult the file system.
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (!absolute)
                kept.push_back(part);
            // ".." at the root stays at the root.
            continue;
        }
        kept.push_back(std::move(part));
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            result += '/';
        result += kept[i];
    }
    // Everything cancelled out, as in "a/..", or the input was empty.
    if (result.empty())
        result = ".";
    return result;
}

Path::Path(const char* name)
    : path(resolve(FileSystem::CurrentDirectory(), name ? name : ""))
{
    determineType();
}

Path::Path(const wchar_t* name)
    : Path(UTF8FromWide(name ? std::wstring_view(name) : std::wstring_view()).c_str())
{
}

Path::Path(const std::string& absolute) : path(absolute)
{
    determineType();
}

Path::~Path() = default;

void Path::determineType()
{
    isDirectory = FileSystem::TypeOf(path) == FileSystem::Type::Directory;
}

Path* Path::RelativePath(const char* name) const
{
    const std::string n = name ? name : "";
    if (isAbsoluteName(n))
        return new Path(expandTilde(n));
    // A name is relative to the containing directory when this path is not a directory itself: "c"
    // seen from the file "/a/b.txt" is "/a/c".
    const std::string base = isDirectory ? path : Parent(path);
    return new Path(Standardize(Join(base, n)));
}

Path* Path::RelativePath(const wchar_t* name) const
{
    return RelativePath(UTF8FromWide(name ? std::wstring_view(name) : std::wstring_view()).c_str());
}

Path* Path::GetStartPath()
{
    static Path* const start = new Path(FileSystem::CurrentDirectory());
    return start;
}

bool Path::Exists() const
{
    return FileSystem::TypeOf(path) != FileSystem::Type::Missing;
}

unsigned Path::Hash() const
{
    // FNV-1a: cheap, and spreads the long shared prefixes of content paths.
    std::uint32_t h = 2166136261u;
    // The unsigned multiplication wraps by design. The hash covers the exact text, so two
    // spellings of one location generally differ.
    for (unsigned char c : path) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

char* Path::RelativeStringToPath(const Path* other) const
{
    // Counts from this path's parent, even when the path is a directory. From "/a/b/x" to "/a/c/y"
    // the shared part is a, one ".." leaves b, and the result is "../c/y".
    const std::vector<std::string> from = components(Parent(path));
    const std::vector<std::string> to = components(other ? other->path : std::string());
    std::size_t shared = 0;
    while (shared < from.size() && shared < to.size() && from[shared] == to[shared])
        ++shared;
    std::string result;
    for (std::size_t i = shared; i < from.size(); ++i)
        result += result.empty() ? ".." : "/..";
    for (std::size_t i = shared; i < to.size(); ++i) {
        if (!result.empty())
            result += '/';
        result += to[i];
    }
    // Sized to the text: a long way is returned whole, never cut or overrun.
    char* out = new char[result.size() + 1];
    std::memcpy(out, result.c_str(), result.size() + 1);
    return out;
}

// The directory is borrowed and must outlive the iterator. A null one leaves pending empty, so
// GetNextPath() returns null before it would use the pointer.
PathIterator::PathIterator(Path* dir, bool recurse) : directory(dir), recursive(recurse)
{
    if (directory)
        FileSystem::QueueEntries(directory->String(), "", pending);
}

PathIterator::~PathIterator()
{
    delete current;
}

Path* PathIterator::GetNextPath()
{
    // Each call destroys the Path returned by the previous one, so a caller must neither keep nor
    // delete it.
    delete current;
    current = nullptr;
    if (pending.empty())
        return nullptr;
    const std::string name = std::move(pending.back());
    pending.pop_back();
    current = new Path(Path::Standardize(Path::Join(directory->String(), name)));
    if (recursive && FileSystem::IsRealDirectory(current->String()))
        FileSystem::QueueEntries(current->String(), name + "/", pending);
    return current;
}

} // namespace OS
