#include "gra/Mesh.h"

#include "gra/GLContext.h"

namespace Gra {

void Mesh::render()
{
    const GLContext& gl = GL();
    gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, texCoordBuffer);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, normalBuffer);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor3f(1, 1, 1);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(3 * triangleCount));
}

} // namespace Gra
