// What the terrain's files share behind Ground.h: the buffer and draw
// helpers more than one of them uses, and the occlusion queries of the culled
// frames. Only the terrain's own .cpp files include this.
#pragma once

#include "gra/GLContext.h"
#include "world/Ground.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <SDL.h>

namespace Game {

namespace GroundGL {

inline void deleteBuffer(unsigned& name)
{
    if (name != 0 && Gra::GL().DeleteBuffersARB != nullptr)
        Gra::GL().DeleteBuffersARB(1, &name);
    name = 0;
}

// A static buffer, or none for no data.
inline void upload(GLenum target, unsigned& name, std::size_t bytes, const void* data)
{
    name = 0;
    if (bytes == 0)
        return;
    Gra::UploadStaticBuffer(target, name, bytes, data);
    Gra::GL().BindBufferARB(target, 0);
}

// The terrain hands its draws to GL in pieces of about this many quads. A
// renderer that rasterises only what has been flushed, as Mesa's software
// renderer does (it prepares the whole frame on the calling thread and its
// other threads shade it at the swap), then shades each piece while the next
// is prepared. Each piece has a cost of its own there: with pieces of 4096
// quads, a frame of many small draws (tiles of one chunk each, seen far) took
// about 1.7 times as long as unflushed, while 8192 gains as much on the
// shipped maps and costs those frames nothing. A flush changes no pixel.
constexpr unsigned long FlushQuads = 8192;

// One ranged draw of count indexes from firstIndex over the bound arrays,
// counted; it flushes once a piece is full.
inline void drawRange(unsigned lowest, unsigned highest, unsigned count, unsigned firstIndex,
                      Ground::DrawCount& counted)
{
    const void* offset = reinterpret_cast<const void*>(std::uintptr_t(firstIndex) * sizeof(std::uint32_t));
    if (Gra::GL().DrawRangeElementsEXT != nullptr)
        Gra::GL().DrawRangeElementsEXT(GL_TRIANGLES, lowest, highest, GLsizei(count), GL_UNSIGNED_INT, offset);
    else
        Gra::DrawRangeElementsEXT_Fake(GL_TRIANGLES, lowest, highest, GLsizei(count), GL_UNSIGNED_INT, offset);
    const unsigned long quads = count / GroundGrid::VerticesPerCell;
    ++counted.drawCalls;
    counted.quads += quads;
    counted.unflushed += quads;
    if (counted.unflushed >= FlushQuads) {
        glFlush();
        counted.unflushed = 0;
    }
}

// After the frame's last terrain draw: its last piece too, to be shaded
// while the frame's models are prepared.
inline void flushLastPiece(Ground::DrawCount& counted)
{
    if (counted.unflushed > 0)
        glFlush();
    counted.unflushed = 0;
}

// One element list over the bound vertex arrays: a single ranged draw for all
// of it, or one per run of visible chunks. An empty list draws nothing.
inline void drawElements(unsigned buffer, unsigned count, unsigned lowest, unsigned highest,
                         const std::vector<GroundGrid::Span>& chunks, const std::vector<char>* visible,
                         std::vector<GroundGrid::Run>& runs, Ground::DrawCount& counted)
{
    if (count == 0 || buffer == 0)
        return;
    Gra::GL().BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffer);
    if (visible == nullptr) {
        drawRange(lowest, highest, count, 0, counted);
        return;
    }
    GroundGrid::CollectRuns(chunks, *visible, runs);
    for (const GroundGrid::Run& run : runs)
        drawRange(run.lowest, run.highest, run.count, run.first, counted);
}

// For the draws that need positions alone (fog's colour, the occlusion
// boxes): the other client arrays off while it lives, then as they were. A
// driver may fetch every enabled array, and those point wherever the last
// draw of anything left them.
class PositionsOnly {
public:
    PositionsOnly()
    {
        for (int k = 0; k < 3; ++k) {
            was[k] = glIsEnabled(others[k]);
            glDisableClientState(others[k]);
        }
    }
    ~PositionsOnly()
    {
        for (int k = 0; k < 3; ++k)
            if (was[k])
                glEnableClientState(others[k]);
    }
    PositionsOnly(const PositionsOnly&) = delete;
    PositionsOnly& operator=(const PositionsOnly&) = delete;

private:
    static constexpr GLenum others[3] = {GL_TEXTURE_COORD_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY};
    GLboolean was[3] = {GL_FALSE, GL_FALSE, GL_FALSE};
};

} // namespace GroundGL

struct Ground::Queries {
    PFNGLGENQUERIESARBPROC gen = nullptr;
    PFNGLDELETEQUERIESARBPROC remove = nullptr;
    PFNGLBEGINQUERYARBPROC begin = nullptr;
    PFNGLENDQUERYARBPROC end = nullptr;
    PFNGLGETQUERYOBJECTUIVARBPROC result = nullptr;
    std::vector<GLuint> names;
    std::vector<unsigned> asked, group; // the seen chunks asked about, and their boxes
    std::vector<GroundGrid::Box> boxes;
    std::vector<int> slot;
    std::vector<char> hidden;

    // Null unless the context counts samples that pass the depth test.
    static std::unique_ptr<Queries> Load()
    {
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        if (extensions == nullptr || std::strstr(extensions, "GL_ARB_occlusion_query") == nullptr)
            return nullptr;
        auto q = std::make_unique<Queries>();
        q->gen = reinterpret_cast<PFNGLGENQUERIESARBPROC>(SDL_GL_GetProcAddress("glGenQueriesARB"));
        q->remove = reinterpret_cast<PFNGLDELETEQUERIESARBPROC>(SDL_GL_GetProcAddress("glDeleteQueriesARB"));
        q->begin = reinterpret_cast<PFNGLBEGINQUERYARBPROC>(SDL_GL_GetProcAddress("glBeginQueryARB"));
        q->end = reinterpret_cast<PFNGLENDQUERYARBPROC>(SDL_GL_GetProcAddress("glEndQueryARB"));
        q->result = reinterpret_cast<PFNGLGETQUERYOBJECTUIVARBPROC>(SDL_GL_GetProcAddress("glGetQueryObjectuivARB"));
        auto countBits =
            reinterpret_cast<PFNGLGETQUERYIVARBPROC>(SDL_GL_GetProcAddress("glGetQueryivARB"));
        if (q->gen == nullptr || q->remove == nullptr || q->begin == nullptr || q->end == nullptr ||
            q->result == nullptr || countBits == nullptr)
            return nullptr;
        GLint bits = 0;
        countBits(GL_SAMPLES_PASSED_ARB, GL_QUERY_COUNTER_BITS_ARB, &bits);
        if (bits <= 0)
            return nullptr;
        return q;
    }
    ~Queries()
    {
        if (!names.empty())
            remove(GLsizei(names.size()), names.data());
    }
    void reserve(std::size_t count)
    {
        if (names.size() >= count)
            return;
        const std::size_t old = names.size();
        names.resize(count);
        gen(GLsizei(count - old), names.data() + old);
    }
};

} // namespace Game
