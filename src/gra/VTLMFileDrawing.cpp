// The drawing half of the in-memory model: its meshes' GL buffers, made once
// from the vertex and index arrays, and drawing one mesh group by group.
#include "res/VTLMFile.h"

#include <algorithm>

#include "gra/GLContext.h"
#include "gra/Renderer.h"
#include "gra/Texture.h"

namespace {

void deleteGLBuffers(int count, const unsigned* names)
{
    Gra::GL().DeleteBuffersARB(count, names);
}

} // namespace

namespace Res {

void VTLMMesh::Compile(Gra::Renderer* renderer)
{
    if (compiled)
        return;
    // The model's destructor deletes the buffers through this.
    deleteBuffers = deleteGLBuffers;
    Gra::UploadStaticBuffer(GL_ARRAY_BUFFER_ARB, positionBuffer, 12u * vertexCount, positions.data());
    Gra::UploadStaticBuffer(GL_ARRAY_BUFFER_ARB, normalBuffer, 12u * vertexCount, normals.data());
    Gra::UploadStaticBuffer(GL_ARRAY_BUFFER_ARB, texCoordBuffer, 8u * vertexCount, texCoords.data());
    try {
        std::for_each(groups.begin(), groups.end(), CompileGroup{renderer});
        std::for_each(children.begin(), children.end(), CompileMesh{renderer});
    } catch (...) {
        // A texture that failed to load leaves this mesh uncompiled, and the
        // next attempt makes its buffers again: give these back first.
        // Groups and children that did compile stay compiled.
        const unsigned names[3] = {positionBuffer, normalBuffer, texCoordBuffer};
        deleteGLBuffers(3, names);
        positionBuffer = normalBuffer = texCoordBuffer = 0;
        throw;
    }
    compiled = true;
}

void VTLMMesh::Group::Compile(Gra::Renderer* renderer)
{
    if (compiled)
        return;
    deleteBuffers = deleteGLBuffers;
    // The texture first: when it fails, no buffer has been made yet.
    textureName = renderer->GetTexture(texture)->name;
    Gra::UploadStaticBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer, 4u * indexCount, indices.data());
    compiled = true;
}

void VTLMMesh::render()
{
    const Gra::GLContext& gl = Gra::GL();
    Gra::BindVertexArrays(positionBuffer, texCoordBuffer, normalBuffer);
    for (const Group& group : groups) {
        glBindTexture(GL_TEXTURE_2D, group.textureName);
        gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, group.indexBuffer);
        glDrawElements(GL_TRIANGLES, GLsizei(group.indexCount), GL_UNSIGNED_INT, nullptr);
    }
}

} // namespace Res
