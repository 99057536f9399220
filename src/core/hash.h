// Hashers for the game's hash maps and the helpers that apply one operation
// to every element of a container of owned pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hash {

// h = h * 5 + c over the bytes up to the first NUL, bytes taken as signed,
// in 32 bits.
struct hashString {
    std::size_t operator()(std::string s) const
    {
        std::uint32_t h = 0;
        for (const char* p = s.c_str(); *p; ++p)
            h = h * 5u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
        return h;
    }
};

struct hashPointer {
    std::size_t operator()(const void* p) const { return reinterpret_cast<std::size_t>(p); }
};

} // namespace hash

template <class T>
void delete_item(T* p)
{
    delete p;
}

// Applies a one-argument operation to the value of a map entry, never to its key.
template <class K, class V, class F>
class with_data {
public:
    explicit with_data(F f = F()) : op(f) {}
    template <class Entry>
    void operator()(Entry&& entry) { op(entry.second); }

private:
    F op;
};
