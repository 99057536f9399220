// Thin wrappers around GPU programs loaded from text files: an assembly
// program of the ARB program interface (the ATI text fragment shader target),
// one GLSL shader object, and a linked GLSL program of up to one vertex and
// one fragment shader. Users bind them and set parameters through `id`.
#pragma once

#include <string>

namespace Gra {

class AssemblyShader {
public:
    AssemblyShader(const char* fileName, unsigned long target);
    ~AssemblyShader();
    AssemblyShader(const AssemblyShader&) = delete;
    AssemblyShader& operator=(const AssemblyShader&) = delete;

    unsigned id = 0;
};

// The GPU object lives until the context ends; destroying frees the wrapper.
class GLSLShader {
public:
    GLSLShader(const char* fileName, unsigned long type);
    GLSLShader(const std::string& fileName, unsigned long type) : GLSLShader(fileName.c_str(), type) {}

    unsigned id = 0;
};

// Both shaders are borrowed from the renderer's cache; either may be null.
class GLSLProgram {
public:
    GLSLProgram(GLSLShader* vertexShader, GLSLShader* fragmentShader);

    unsigned id = 0;
    GLSLShader* vertexShader = nullptr;
    GLSLShader* fragmentShader = nullptr;
};

// The source text of a shader file: every line followed by a line feed.
// Throws "Kann Shader-Datei nicht oeffnen!" when the file does not open.
std::string ReadShaderSource(const char* fileName);

} // namespace Gra
