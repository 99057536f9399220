/*
 * Holds the single table of extension entry points and fills it through SDL. Load must run once a
 * window is open and again after a mode change, since the pointers belong to the context current
 * at that time. The two buffer helpers call straight through the table and so need it loaded.
 */
#include "gra/GLContext.h"

#include <SDL.h>

namespace Gra {

namespace {
GLContext current;

template <class F>
void lookUp(F& entry, const char* name)
{
    // SDL returns an untyped pointer and the cast takes its type from the field, so name and field
    // must match. A name SDL cannot find leaves null.
    entry = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}
} // namespace

GLContext& GL()
{
    return current;
}

void GLContext::Load()
{
    lookUp(GenBuffersARB, "glGenBuffersARB");
    lookUp(BindBufferARB, "glBindBufferARB");
    lookUp(BufferDataARB, "glBufferDataARB");
    lookUp(BufferSubDataARB, "glBufferSubDataARB");
    lookUp(DeleteBuffersARB, "glDeleteBuffersARB");
    lookUp(IsBufferARB, "glIsBufferARB");

    lookUp(GenProgramsARB, "glGenProgramsARB");
    lookUp(BindProgramARB, "glBindProgramARB");
    lookUp(ProgramStringARB, "glProgramStringARB");
    lookUp(DeleteProgramsARB, "glDeleteProgramsARB");
    lookUp(ProgramLocalParameter4fARB, "glProgramLocalParameter4fARB");
    lookUp(ProgramEnvParameter4fARB, "glProgramEnvParameter4fARB");

    lookUp(CreateShaderObjectARB, "glCreateShaderObjectARB");
    lookUp(ShaderSourceARB, "glShaderSourceARB");
    lookUp(CompileShaderARB, "glCompileShaderARB");
    lookUp(GetObjectParameterivARB, "glGetObjectParameterivARB");
    lookUp(GetInfoLogARB, "glGetInfoLogARB");
    lookUp(DeleteObjectARB, "glDeleteObjectARB");
    lookUp(CreateProgramObjectARB, "glCreateProgramObjectARB");
    lookUp(AttachObjectARB, "glAttachObjectARB");
    lookUp(LinkProgramARB, "glLinkProgramARB");
    lookUp(UseProgramObjectARB, "glUseProgramObjectARB");
    lookUp(GetUniformLocationARB, "glGetUniformLocationARB");
    lookUp(Uniform1fARB, "glUniform1fARB");
    lookUp(Uniform2fARB, "glUniform2fARB");
    lookUp(Uniform3fARB, "glUniform3fARB");
    lookUp(Uniform4fARB, "glUniform4fARB");
    lookUp(Uniform1iARB, "glUniform1iARB");

    lookUp(ActiveTextureARB, "glActiveTextureARB");
    lookUp(ClientActiveTextureARB, "glClientActiveTextureARB");

    lookUp(DrawRangeElementsEXT, "glDrawRangeElementsEXT");
}

void BindVertexArrays(unsigned positionBuffer, unsigned texCoordBuffer, unsigned normalBuffer)
{
    // While a buffer is bound, the pointer argument is an offset into it, so nullptr means its
    // first byte. Each pointer call records the buffer bound at that moment, hence the strict
    // pairs.
    current.BindBufferARB(GL_ARRAY_BUFFER_ARB, positionBuffer);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    current.BindBufferARB(GL_ARRAY_BUFFER_ARB, texCoordBuffer);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    current.BindBufferARB(GL_ARRAY_BUFFER_ARB, normalBuffer);
    glNormalPointer(GL_FLOAT, 0, nullptr);
}

void UploadStaticBuffer(GLenum target, unsigned& name, std::size_t bytes, const void* data)
{
    // Overwrites name, so a caller that uploads again must delete the former buffer first.
    current.GenBuffersARB(1, &name);
    current.BindBufferARB(target, name);
    current.BufferDataARB(target, GLsizeiptrARB(bytes), data, GL_STATIC_DRAW_ARB);
}

} // namespace Gra
