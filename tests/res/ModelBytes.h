// Builds .vtlm bytes field by field for tests that need files the writer
// would never produce.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

struct ModelBytes {
    std::string bytes;

    ModelBytes& raw(const std::string& s)
    {
        bytes += s;
        return *this;
    }
    ModelBytes& u32(std::uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(v >> shift));
        return *this;
    }
    ModelBytes& f32(float f)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return u32(bits);
    }
    ModelBytes& header(unsigned char version = 2)
    {
        bytes += "OVRR";
        bytes.push_back(static_cast<char>(version));
        return *this;
    }
    // The identity rotation with a position, in the 20-byte transform form.
    ModelBytes& identity(float x = 0, float y = 0, float z = 0)
    {
        bytes += std::string("\0\0\0\0\0\0\x7f\xff", 8);
        return f32(x).f32(y).f32(z);
    }
    // A mesh record with `vertices` vertices and one group holding indices.
    ModelBytes& mesh(std::uint32_t parentIndex, std::uint32_t vertices, std::initializer_list<std::uint32_t> indices,
                     const std::string& texture = "t.png")
    {
        u32(parentIndex).identity().u32(0).u32(vertices);
        for (std::uint32_t i = 0; i < vertices * 8; ++i)
            f32(static_cast<float>(i));
        u32(1).u32(static_cast<std::uint32_t>(texture.size())).raw(texture);
        for (int i = 0; i < 17; ++i)
            f32(0.5f);
        u32(static_cast<std::uint32_t>(indices.size()));
        for (std::uint32_t i : indices)
            u32(i);
        return u32(0).f32(0).f32(0).f32(0).f32(0);
    }
    ModelBytes& noCollision()
    {
        return u32(0).u32(0).u32(0);
    }
};
