/*
 * Maps each wide character to one byte, so the length is kept: "my map!" becomes "my_map_".
 */
#include "world/ContentId.h"

namespace Game {

std::string SanitiseContentId(const std::wstring& text)
{
    std::string id;
    id.reserve(text.size());
    for (wchar_t c : text) {
        bool keep = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'.' ||
                    c == L'_' || c == L'-';
        id.push_back(keep ? static_cast<char>(c) : '_');
    }
    return id;
}

} // namespace Game
