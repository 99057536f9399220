/*
 * Points the arrays at its buffers, binds its texture and draws three vertices per triangle.
 */
#include "gra/Mesh.h"

#include "gra/GLContext.h"

namespace Gra {

void Mesh::render()
{
    BindVertexArrays(vertexBuffer, texCoordBuffer, normalBuffer);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor3f(1, 1, 1);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(3 * triangleCount));
}

} // namespace Gra
