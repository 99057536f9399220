// Frame cost with a crowd of models and the cost of uploading a large model
// into GL buffers. Needs a display (run under Xvfb with Mesa's software
// renderer for comparable figures): a 640 by 480 window.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <SDL.h>
#include <png.h>
#include <GL/gl.h>

#include "gra/ComplexObject.h"
#include "gra/Renderer.h"
#include "os/Path.h"
#include "os/UserDefaults.h"
#include "res/VTLMFile.h"

namespace {

// The run's pictures and preferences, removed again when the process ends.
const std::string& scratchDir()
{
    struct Scratch {
        std::string path;
        Scratch()
        {
            // mkdtemp replaces the X's in place, so the pattern must be a writable array rather
            // than a string literal.
            char pattern[] = "/tmp/vortelia-bench-gra-XXXXXX";
            const char* made = mkdtemp(pattern);
            if (made == nullptr)
                throw std::runtime_error("no scratch directory");
            path = made;
        }
        ~Scratch()
        {
            // The overload taking an error code reports a failed removal instead of throwing, and
            // an exception leaving a destructor would end the process.
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    // Made on the first call. renderer() calls this function inside its own static initialiser, so
    // the directory is complete before the renderer is and gets destroyed after it.
    static Scratch dir;
    return dir.path;
}

void writeCheckerPng(const std::string& path, unsigned side)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(side * 4);
    for (unsigned y = 0; y < side; ++y) {
        for (unsigned x = 0; x < side; ++x) {
            // Squares of 8 pixels: x = 8, y = 0 gives 1 + 0, odd and dark; x = 8, y = 8 gives 1 +
            // 1, even and light.
            const bool dark = ((x / 8) + (y / 8)) % 2 != 0;
            row[x * 4] = dark ? 60 : 200;
            row[x * 4 + 1] = dark ? 90 : 180;
            row[x * 4 + 2] = 40;
            row[x * 4 + 3] = 255;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

Gra::Renderer& renderer()
{
    // The lambda runs on the first call, so both benchmarks share one window and GL context. Its
    // order matters: the configuration directory is redirected before the defaults are touched,
    // and the display size and splash picture are in place before the constructor runs.
    static std::unique_ptr<Gra::Renderer> instance = [] {
        setenv("XDG_CONFIG_HOME", (scratchDir() + "/config").c_str(), 1);
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            throw std::runtime_error(SDL_GetError());
        // SDL applies GL attributes when the video mode is set, so they have to come before that.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        OS::UserDefaults::StandardDefaults()->SetIntForKey(640, "display_width");
        OS::UserDefaults::StandardDefaults()->SetIntForKey(480, "display_height");
        OS::UserDefaults::StandardDefaults()->SetBoolForKey(false, "display_fullscreen");
        const std::string splash = scratchDir() + "/splash.png";
        writeCheckerPng(splash, 64);
        // sheet() names this file as its texture, which is why the benchmarks call renderer()
        // before they build a mesh.
        writeCheckerPng(scratchDir() + "/skin.png", 128);
        OS::Path path(splash.c_str());
        return std::unique_ptr<Gra::Renderer>(new Gra::Renderer(&path));
    }();
    return *instance;
}

// A bumpy sheet of cells by cells squares (2 triangles each), size 2 units,
// facing +z, one textured group.
Res::VTLMMesh* sheet(unsigned cells)
{
    auto* mesh = new Res::VTLMMesh();
    // Neighbouring cells share their vertices, so a row has one more vertex than cells: 40 cells
    // give 41 x 41 = 1681 vertices, 317 give 318 x 318 = 101,124.
    const unsigned side = cells + 1;
    mesh->vertexCount = side * side;
    for (unsigned j = 0; j < side; ++j)
        for (unsigned i = 0; i < side; ++i) {
            // u and v run from 0 to 1 inclusive and the positions from -1 to 1. Vertices are
            // stored row by row, which the index j * side + i below relies on.
            const float u = float(i) / cells, v = float(j) / cells;
            mesh->positions.insert(mesh->positions.end(),
                                   {2 * u - 1, 2 * v - 1, 0.1f * std::sin(12 * u) * std::cos(9 * v)});
            mesh->normals.insert(mesh->normals.end(), {0, 0, 1});
            mesh->texCoords.insert(mesh->texCoords.end(), {u, v});
        }
    Res::VTLMMesh::Group group;
    for (unsigned j = 0; j < cells; ++j)
        for (unsigned i = 0; i < cells; ++i) {
            // Corners run counter-clockwise seen from +z, and both triangles share the diagonal a
            // to c. With 40 cells the first square has a = 0, b = 1, c = 42, d = 41.
            const unsigned a = j * side + i, b = a + 1, c = a + side + 1, d = a + side;
            group.indices.insert(group.indices.end(), {a, b, c, a, c, d});
        }
    // push_back stores a copy of the group, so the count and texture are filled in first.
    group.indexCount = unsigned(group.indices.size());
    group.texture = new OS::Path((scratchDir() + "/skin.png").c_str());
    mesh->groups.push_back(group);
    return mesh;
}

// GL applies the translation to a vertex before the rotation, so the eye sits at (0, 6, 22) and
// looks down by 15 degrees. GetCameraPosition has to return that same point if the translation
// changes.
struct OverviewCamera : Gra::Camera {
    void ApplyTransformation() override
    {
        glRotatef(15, 1, 0, 0);
        glTranslatef(0, -6, -22);
    }
    void GetCameraPosition(Math::Vector& position) override { position = Math::Vector(0, 6, 22, 1); }
};

// 200 models of 40 x 40 cells (3200 triangles each) on a 20 by 10 grid.
void BM_FrameWith200Models(benchmark::State& state)
{
    Gra::Renderer& r = renderer();
    OS::Path modelPath((scratchDir() + "/crowd.vtlm").c_str());
    Res::VTLMFile model(&modelPath, -1);
    model.meshes.push_back(sheet(40));

    std::vector<Math::Matrix> places;
    places.reserve(200);
    // Columns are 2.2 apart, and each row of 20 stands 0.8 higher and 2.5 further back than the
    // one before. For k = 47 that is column 7, row 2: position (-5.6, 1.6, -5), turned by (3 - 5)
    // * 6 = -12 degrees.
    for (int k = 0; k < 200; ++k)
        places.push_back(Math::EulerMatrix(0, float(k % 11 - 5) * 6, 0, float(k % 20) * 2.2f - 21, float(k / 20) * 0.8f,
                                           -float(k / 20) * 2.5f, Math::Degrees));
    // Declared after the model and the matrices, whose addresses the objects are given, so those
    // outlive them. The matrix vector must not grow from here on, or the addresses would dangle.
    std::vector<std::unique_ptr<Gra::ComplexObject>> objects;
    for (const Math::Matrix& place : places)
        objects.emplace_back(new Gra::ComplexObject(&model, &place, &r));
    OverviewCamera camera;
    r.setCamera(&camera);

    // The first frame compiles and uploads the model: it is reported on its
    // own, so the timed frames are the steady ones a player sees.
    const auto firstStart = std::chrono::steady_clock::now();
    r.render();
    SDL_GL_SwapBuffers();
    // Waits for GL to finish, so the first-frame figure includes work that was only queued.
    glFinish();
    const std::chrono::duration<double, std::milli> first = std::chrono::steady_clock::now() - firstStart;

    for (auto _ : state) {
        r.render();
        SDL_GL_SwapBuffers();
    }
    // How much of the picture the models cover, so that a figure from a
    // frame that drew nothing stands out.
    r.render();
    std::vector<unsigned char> pixels(640 * 480 * 4);
    // A swap leaves the back buffer undefined, so the frame just drawn is read before any further
    // swap.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::size_t covered = 0;
    // Any pixel with a non-zero red, green or blue counts and alpha is ignored, so the share
    // relies on a black background: 76,800 such pixels of 307,200 give 0.25.
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        covered += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
    state.counters["covered"] = double(covered) / (640.0 * 480.0);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Follows from sheet(40), 40 * 40 * 2 triangles, and the 200 places; change them together.
    state.counters["triangles"] = 200.0 * 3200;
    state.counters["first_frame_ms"] = first.count();

    // The renderer outlives this function but the camera does not, so the pointer is withdrawn
    // before returning.
    r.setCamera(nullptr);
    objects.clear();
}
BENCHMARK(BM_FrameWith200Models)->Unit(benchmark::kMillisecond)->UseRealTime();

// Uploading a model of 317 x 317 cells: 200,978 triangles, 100,806 vertices.
void BM_Compile200kTriangles(benchmark::State& state)
{
    Gra::Renderer& r = renderer();
    OS::Path modelPath((scratchDir() + "/large.vtlm").c_str());
    for (auto _ : state) {
        // Each pass needs a fresh mesh that has not been compiled; building and destroying it stay
        // outside the timing.
        state.PauseTiming();
        std::unique_ptr<Res::VTLMFile> model(new Res::VTLMFile(&modelPath, -1));
        model->meshes.push_back(sheet(317));
        state.ResumeTiming();
        model->meshes[0]->Compile(&r);
        // GL may merely queue the upload, so the timing runs until it has really finished.
        glFinish();
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
// Wall-clock time is used because waiting in glFinish need not show up as CPU time of this thread.
BENCHMARK(BM_Compile200kTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
