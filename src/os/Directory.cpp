/*
 * Joins path text for callers holding plain strings, and walks directories with an explicit stack
 * instead of recursion. DirectoryManager has no state: it makes the first piece absolute and
 * leaves joining and standardising to Path. DirectoryIterator holds the names still to come in
 * pending, whose last element is the current entry.
 */
#include "os/Directory.h"

#include "os/Path.h"
#include "os/Text.h"
#include "os/linux/FileSystem.h"

#include <cstdarg>

namespace OS {

namespace {

std::string absolute(const std::string& first)
{
    // "~" gets no special treatment here: "~/x" is joined to the working directory like any
    // relative name.
    if (!first.empty() && first[0] == '/')
        return first;
    return Path::Join(FileSystem::CurrentDirectory(), first);
}

} // namespace

DirectoryManager* DirectoryManager::SharedManager()
{
    static DirectoryManager* const manager = new DirectoryManager();
    return manager;
}

std::string DirectoryManager::AppendPath(const char* first, ...)
{
    std::string result = absolute(first ? first : "");
    va_list pieces;
    va_start(pieces, first);
    // Only a null among the later pieces ends the list. A null first piece counts as empty text,
    // so the call still needs its own closing null.
    while (const char* piece = va_arg(pieces, const char*))
        result = Path::Join(result, piece);
    va_end(pieces);
    return result;
}

std::wstring DirectoryManager::AppendPath(const wchar_t* first, ...)
{
    std::string result = absolute(UTF8FromWide(first ? first : L""));
    va_list pieces;
    va_start(pieces, first);
    while (const wchar_t* piece = va_arg(pieces, const wchar_t*))
        result = Path::Join(result, UTF8FromWide(piece));
    va_end(pieces);
    return WideFromUTF8(Path::Standardize(result));
}

std::string DirectoryManager::GetDirectory(const std::string& path)
{
    return Path::Parent(path);
}

std::string DirectoryManager::GetAbsolutePath(const std::string& path)
{
    return Path::Standardize(absolute(path));
}

bool DirectoryManager::DoesPathExist(const std::string& path, bool* isDirectory)
{
    const FileSystem::Type type = FileSystem::TypeOf(path);
    if (isDirectory)
        *isDirectory = type == FileSystem::Type::Directory;
    return type != FileSystem::Type::Missing;
}

std::string DirectoryManager::CFilePath(const std::wstring& path)
{
    return UTF8FromWide(path);
}

DirectoryIterator::DirectoryIterator(const std::wstring& directory, bool recurse)
    : root(UTF8FromWide(directory)), recursive(recurse)
{
    FileSystem::QueueEntries(root, "", pending);
    takeNext();
}

void DirectoryIterator::takeNext()
{
    current = pending.empty() ? std::wstring() : WideFromUTF8(pending.back());
}

DirectoryIterator& DirectoryIterator::operator++()
{
    if (pending.empty())
        return *this;
    const std::string name = std::move(pending.back());
    // The entry must leave the stack before its contents go on top. They are queued with its name
    // as prefix, so every name stays relative to root at any depth.
    pending.pop_back();
    if (recursive) {
        const std::string path = Path::Join(root, name);
        if (FileSystem::IsRealDirectory(path))
            FileSystem::QueueEntries(path, name + "/", pending);
    }
    takeNext();
    return *this;
}

} // namespace OS
