// The game's one exception type. Its text names the throwing source file and
// line and repeats every context line pushed with ErrorPrefix at that moment.
#pragma once

#include <cstddef>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

class Error : public std::exception {
public:
    // Error(file, line, piece, piece, ...): the pieces are joined without
    // separators. Use the VT_ERROR macro, which supplies file and line. A null
    // piece ends the list, as in the classic C form whose list of const char*
    // closes with NULL: it and whatever follows it are left out.
    template <class... Pieces>
    Error(const char* file, int line, const Pieces&... pieces)
        : Error(Joined{}, file, line, {Piece(pieces)...})
    {
    }
    ~Error() override;

    const char* what() const noexcept override;

    // The context stack, outermost entry first.
    static void SetPrefix(const std::string& text);
    static void EndPrefix();
    static void SetReadErrno(bool flag);

private:
    struct Joined {};
    // One text piece, or the end of the list.
    struct Piece {
        Piece(const char* text_) : text(text_ ? std::string_view(text_) : std::string_view()), end(!text_) {}
        Piece(std::nullptr_t) : end(true) {}
        Piece(std::string_view text_) : text(text_) {}
        Piece(const std::string& text_) : text(text_) {}
        std::string_view text;
        bool end = false;
    };
    Error(Joined, const char* file, int line, std::initializer_list<Piece> pieces);

    std::string msg;
};

// Throwing source as the build gives it (repository-relative) and its line.
#define VT_ERROR(...) ::Error(__FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// Pushes one printf-formatted context line (at most 254 characters). It does
// not pop on destruction: the scope calls Error::EndPrefix() on every way out.
class ErrorPrefix {
public:
    explicit ErrorPrefix(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// The RAII form of the calling convention: pushes a context line and pops it
// on every way out of the scope, exceptions included.
class ScopedErrorPrefix {
public:
    explicit ScopedErrorPrefix(const char* format, ...) __attribute__((format(printf, 2, 3)));
    ~ScopedErrorPrefix() { Error::EndPrefix(); }
    ScopedErrorPrefix(const ScopedErrorPrefix&) = delete;
    ScopedErrorPrefix& operator=(const ScopedErrorPrefix&) = delete;
};
