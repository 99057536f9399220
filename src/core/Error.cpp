/*
 * Builds an error's whole text at construction: source position, the prefixes in force from
 * outermost to innermost, then the message pieces. The prefixes sit on one stack shared by the
 * program, which the two prefix classes push to and EndPrefix pops. Later changes to the stack
 * leave existing errors as they were.
 */
#include "core/Error.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

struct State {
    std::string text;
    bool readErrno = false;
};

std::vector<State>& prefixes()
{
    static std::vector<State> stack;
    return stack;
}

std::string formatPrefix(const char* format, va_list args)
{
    char buffer[255];
    // Longer text is cut to 254 characters plus the terminator.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

} // namespace

Error::Error(Joined, const char* file, int line, std::initializer_list<Piece> pieces)
{
    msg = "In file ";
    msg += file;
    msg += " at line ";
    msg += std::to_string(line);
    msg += ":\n\t";
    for (const State& s : prefixes()) {
        msg += s.text;
        msg += ":\n\t";
    }
    for (const Piece& piece : pieces) {
        if (piece.end)
            break;
        msg += piece.text;
    }
    // Only the innermost prefix decides this; an outer one's flag is ignored.
    if (!prefixes().empty() && prefixes().back().readErrno) {
        const int error = errno;
        msg += "\n\t\tErrno has value ";
        msg += std::to_string(error);
    }
}

Error::~Error() = default;

const char* Error::what() const noexcept
{
    return msg.c_str();
}

void Error::SetPrefix(const std::string& text)
{
    prefixes().push_back(State{text, false});
}

void Error::EndPrefix()
{
    if (!prefixes().empty())
        prefixes().pop_back();
}

void Error::SetReadErrno(bool flag)
{
    // Without a prefix there is nothing to mark, so the call does nothing.
    if (!prefixes().empty())
        prefixes().back().readErrno = flag;
}

ErrorPrefix::ErrorPrefix(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Error::SetPrefix(formatPrefix(format, args));
    va_end(args);
}

ScopedErrorPrefix::ScopedErrorPrefix(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Error::SetPrefix(formatPrefix(format, args));
    va_end(args);
}
