// Conversions between the game's wide strings (32-bit code points) and the
// UTF-8 bytes of files, terminals and the file system, and the one way wide
// diagnostics reach standard output.
#pragma once

#include <string>
#include <string_view>

namespace OS {

// Code points that are not Unicode scalar values (surrogates, values past
// U+10FFFF, negative values) become U+FFFD.
std::string UTF8FromWide(std::wstring_view text);

// Strict decoding: every malformed, overlong or truncated sequence, encoded
// surrogate or value past U+10FFFF becomes one U+FFFD. Returns false in
// *valid (when given) if anything had to be replaced.
std::wstring WideFromUTF8(std::string_view text, bool* valid = nullptr);

// Writes the text as UTF-8 to standard output and flushes. Every wide
// diagnostic goes through here, so the narrow and wide streams are never
// mixed on one descriptor.
void PrintWide(std::wstring_view text);

} // namespace OS
