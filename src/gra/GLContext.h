// Every OpenGL call beyond the 1.1 core goes through one table of entry
// points, the one of the video mode opened last. A new window may come with a
// new context, so the renderer reloads the table after every mode change.
// Whether a feature may be used is decided from the extension string
// (Gra::Renderer::extensionSupported), never from a non-null entry here.
#pragma once

#include <cstddef>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

namespace Gra {

struct GLContext {
    // GL_ARB_vertex_buffer_object
    PFNGLGENBUFFERSARBPROC GenBuffersARB = nullptr;
    PFNGLBINDBUFFERARBPROC BindBufferARB = nullptr;
    PFNGLBUFFERDATAARBPROC BufferDataARB = nullptr;
    PFNGLBUFFERSUBDATAARBPROC BufferSubDataARB = nullptr;
    PFNGLDELETEBUFFERSARBPROC DeleteBuffersARB = nullptr;
    PFNGLISBUFFERARBPROC IsBufferARB = nullptr;

    // GL_ARB_vertex_program / GL_ARB_fragment_program and the ATI text
    // fragment shader, which share the program-string interface
    PFNGLGENPROGRAMSARBPROC GenProgramsARB = nullptr;
    PFNGLBINDPROGRAMARBPROC BindProgramARB = nullptr;
    PFNGLPROGRAMSTRINGARBPROC ProgramStringARB = nullptr;
    PFNGLDELETEPROGRAMSARBPROC DeleteProgramsARB = nullptr;
    PFNGLPROGRAMLOCALPARAMETER4FARBPROC ProgramLocalParameter4fARB = nullptr;
    PFNGLPROGRAMENVPARAMETER4FARBPROC ProgramEnvParameter4fARB = nullptr;

    // GL_ARB_shader_objects with the vertex and fragment shaders
    PFNGLCREATESHADEROBJECTARBPROC CreateShaderObjectARB = nullptr;
    PFNGLSHADERSOURCEARBPROC ShaderSourceARB = nullptr;
    PFNGLCOMPILESHADERARBPROC CompileShaderARB = nullptr;
    PFNGLGETOBJECTPARAMETERIVARBPROC GetObjectParameterivARB = nullptr;
    PFNGLGETINFOLOGARBPROC GetInfoLogARB = nullptr;
    PFNGLDELETEOBJECTARBPROC DeleteObjectARB = nullptr;
    PFNGLCREATEPROGRAMOBJECTARBPROC CreateProgramObjectARB = nullptr;
    PFNGLATTACHOBJECTARBPROC AttachObjectARB = nullptr;
    PFNGLLINKPROGRAMARBPROC LinkProgramARB = nullptr;
    PFNGLUSEPROGRAMOBJECTARBPROC UseProgramObjectARB = nullptr;
    PFNGLGETUNIFORMLOCATIONARBPROC GetUniformLocationARB = nullptr;
    PFNGLUNIFORM1FARBPROC Uniform1fARB = nullptr;
    PFNGLUNIFORM2FARBPROC Uniform2fARB = nullptr;
    PFNGLUNIFORM3FARBPROC Uniform3fARB = nullptr;
    PFNGLUNIFORM4FARBPROC Uniform4fARB = nullptr;
    PFNGLUNIFORM1IARBPROC Uniform1iARB = nullptr;

    // GL_ARB_multitexture
    PFNGLACTIVETEXTUREARBPROC ActiveTextureARB = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTextureARB = nullptr;

    // GL_EXT_draw_range_elements
    PFNGLDRAWRANGEELEMENTSEXTPROC DrawRangeElementsEXT = nullptr;

    // Fills every entry from the context that is current now (SDL's lookup).
    void Load();
};

// The table of the video mode opened last; all entries are null before the
// first window opens.
GLContext& GL();

// Points the vertex, texture-coordinate and normal arrays (3, 2 and 3 floats
// per vertex, tightly packed) at three buffers of the current context. The
// normal buffer stays bound as the array buffer.
void BindVertexArrays(unsigned positionBuffer, unsigned texCoordBuffer, unsigned normalBuffer);

// Makes a buffer of the current context holding bytes of data that is drawn
// many times and changed never, names it in name and leaves it bound to
// target.
void UploadStaticBuffer(GLenum target, unsigned& name, std::size_t bytes, const void* data);

// glDrawElements in the shape of glDrawRangeElements, for drivers without it.
void DrawRangeElementsEXT_Fake(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                               const GLvoid* indices);

} // namespace Gra
