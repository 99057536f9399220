/*
 * Builds GPU programs through the ARB entry points that GL() supplies, so a context must be
 * current. ReadShaderSource feeds both the assembly and the GLSL constructor; a GLSLProgram then
 * links shaders that have already compiled. When GLSL fails to compile or link, the constructor
 * deletes its new object and throws.
 */
#include "gra/Shader.h"

#include "core/Diagnostic.h"

#include <fstream>
#include <vector>

#include "core/Error.h"
#include "gra/GLContext.h"

namespace Gra {

std::string ReadShaderSource(const char* fileName)
{
    std::ifstream file(fileName);
    if (!file)
        throw VT_ERROR("Kann Shader-Datei nicht oeffnen!");
    std::string source;
    std::string line;
    // getline strips the line feed, so it is put back; a last line without one gains it, and an
    // empty file gives an empty string.
    while (std::getline(file, line)) {
        source += line;
        source += '\n';
    }
    return source;
}

AssemblyShader::AssemblyShader(const char* fileName, unsigned long target)
{
    ScopedErrorPrefix context("Loading shader file %s", fileName);
    const GLContext& gl = GL();
    gl.GenProgramsARB(1, &id);
    // ProgramStringARB loads into whatever program is bound to the target, so the bind has to come
    // first. The program stays bound afterwards.
    gl.BindProgramARB(GLenum(target), id);
    const std::string source = ReadShaderSource(fileName);
    gl.ProgramStringARB(GLenum(target), GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(source.size()), source.c_str());
}

AssemblyShader::~AssemblyShader()
{
    GL().DeleteProgramsARB(1, &id);
}

GLSLShader::GLSLShader(const char* fileName, unsigned long type)
{
    ScopedErrorPrefix context("Loading GLSL shader file %s", fileName);
    const GLContext& gl = GL();
    id = gl.CreateShaderObjectARB(GLenum(type));
    const std::string source = ReadShaderSource(fileName);
    const GLcharARB* text = source.c_str();
    // The null length array makes GL read the text up to its terminating zero.
    gl.ShaderSourceARB(id, 1, &text, nullptr);
    gl.CompileShaderARB(id);
    GLint status = 0;
    gl.GetObjectParameterivARB(id, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    if (status == 1)
        return;

    GLint logLength = 0;
    gl.GetObjectParameterivARB(id, GL_OBJECT_INFO_LOG_LENGTH_ARB, &logLength);
    // Room for a terminator of our own: a driver may report a length without
    // one, or write nothing at all.
    std::vector<GLcharARB> log(std::size_t(logLength > 0 ? logLength : 0) + 1, '\0');
    GLsizei written = 0;
    gl.GetInfoLogARB(id, GLsizei(log.size()), &written, log.data());
    // Keeps the terminator inside the buffer: for a reported length of 20 the log has 21
    // characters, and written is capped at 20, the last index.
    if (written < 0 || std::size_t(written) >= log.size())
        written = GLsizei(log.size() - 1);
    log[std::size_t(written)] = '\0';
    // The log is fetched before this because it goes with the object. No destructor runs for a
    // constructor that throws, so the object must be deleted here.
    gl.DeleteObjectARB(id);
    PrintDiagnostic("info log has length " + std::to_string(written) + " and contents: \"" + log.data() + "\"\n");
    throw VT_ERROR("Shader did not compile: ", log.data());
}

GLSLProgram::GLSLProgram(GLSLShader* vertex, GLSLShader* fragment) : vertexShader(vertex), fragmentShader(fragment)
{
    // Checked before the program object is created, so this throw leaves nothing to delete.
    if (vertexShader == nullptr && fragmentShader == nullptr)
        throw VT_ERROR("NULL for both vertex and fragment shader");
    const GLContext& gl = GL();
    id = gl.CreateProgramObjectARB();
    if (vertexShader != nullptr)
        gl.AttachObjectARB(id, vertexShader->id);
    if (fragmentShader != nullptr)
        gl.AttachObjectARB(id, fragmentShader->id);
    gl.LinkProgramARB(id);
    GLint status = 0;
    gl.GetObjectParameterivARB(id, GL_OBJECT_LINK_STATUS_ARB, &status);
    if (status != 0)
        return;
    gl.DeleteObjectARB(id);
    throw VT_ERROR("Program did not link");
}

} // namespace Gra
