/*
 * Shows a loaded model by building a tree of nodes over its mesh tree and registering them with
 * the renderer. The constructor builds the tree, compiles it and calls Show; the destructor calls
 * Hide before the nodes go. An opaque root draws itself and the opaque nodes it reaches without
 * crossing a transparent one. A transparent node draws from its own registration and finds its
 * place through its parents. Both paths read the owner's matrix through a pointer at draw time.
 */
#include "gra/ComplexObject.h"

#include "core/Error.h"
#include "gra/GLContext.h"
#include "gra/Renderer.h"
#include "res/VTLMFile.h"

#include <stdexcept>

namespace Gra {

namespace {

Res::VTLMMesh* firstMesh(Res::VTLMFile* file)
{
    if (file->meshes.empty())
        throw std::out_of_range("model without meshes");
    return file->meshes.front();
}

} // namespace

// ---------------------------------------------------------------------------
// SubMesh

ComplexObject::SubMesh::SubMesh(Res::VTLMMesh* mesh_, const SubMesh* parent_, const ComplexObject& owner_)
    : parent(parent_), owner(owner_), mesh(mesh_), angle(0.0f)
{
    children.reserve(mesh->children.size());
    try {
        for (Res::VTLMMesh* child : mesh->children)
            children.push_back(new SubMesh(child, this, owner));
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the children built so far
        // are deleted here before the error goes on.
        for (SubMesh* child : children)
            delete child;
        throw;
    }
}

ComplexObject::SubMesh::~SubMesh()
{
    for (SubMesh* child : children)
        delete child;
}

bool ComplexObject::SubMesh::isTransparent() const
{
    return mesh->alpha;
}

bool ComplexObject::SubMesh::isAnimated() const
{
    return mesh->behaviour != 0;
}

void ComplexObject::SubMesh::Compile()
{
    ScopedErrorPrefix context("Compiling mesh");
    mesh->Compile(owner.renderer);
    for (SubMesh* child : children)
        child->Compile();
}

void ComplexObject::SubMesh::addtorenderer()
{
    if (isTransparent())
        owner.renderer->addAlphaMesh(this);
    if (isAnimated())
        owner.renderer->addAnimatedObject(this);
    for (SubMesh* child : children)
        child->addtorenderer();
}

// Tests the same mesh flags as addtorenderer, so they must not change while the node is
// registered, or a list would keep a pointer to it.
void ComplexObject::SubMesh::unregister()
{
    if (isTransparent())
        owner.renderer->removeAlphaMesh(this);
    if (isAnimated())
        owner.renderer->removeAnimatedObject(this);
    for (SubMesh* child : children)
        child->unregister();
}

void ComplexObject::SubMesh::animate(float seconds)
{
    // speed is in degrees per 1/120 s.
    if (isAnimated())
        angle += seconds * 120.0f * mesh->speed;
}

void ComplexObject::SubMesh::render()
{
    glPushMatrix();
    recursiveTransform();
    renderAsRoot();
    glPopMatrix();
}

void ComplexObject::SubMesh::recursiveTransform() const
{
    // The root's own matrix is replaced by the owner's; the rotations of the
    // ancestors are not applied, so a transparent part drawn on its own
    // keeps its place while the parts above it turn.
    if (!parent) {
        glMultMatrixf(owner.ownerMatrix->m);
        return;
    }
    // The parents multiply first, so OpenGL applies this node's matrix to the vertices before
    // theirs.
    parent->recursiveTransform();
    glMultMatrixf(mesh->matrix.m);
}

void ComplexObject::SubMesh::renderAsRoot()
{
    // Any non-zero behaviour advances the angle in animate, but only 1 turns the mesh. The
    // rotation precedes the children, so the opaque ones drawn below turn with it.
    if (mesh->behaviour == 1)
        glRotatef(angle, mesh->axis.x, mesh->axis.y, mesh->axis.z);
    mesh->render();
    for (SubMesh* child : children)
        RenderOpaque(child);
}

void ComplexObject::SubMesh::RenderOpaque(SubMesh* node)
{
    // A transparent node is drawn by its own registration.
    if (!node->isTransparent())
        node->renderInHierarchy();
}

void ComplexObject::SubMesh::renderInHierarchy()
{
    glPushMatrix();
    glMultMatrixf(mesh->matrix.m);
    renderAsRoot();
    glPopMatrix();
}

void ComplexObject::SubMesh::GetTransformationMatrix(Math::Matrix& out) const
{
    if (!parent) {
        out = *owner.ownerMatrix;
        return;
    }
    Math::Matrix above;
    parent->GetTransformationMatrix(above);
    // Row vectors: the node's own matrix acts first, as in drawing.
    out = mesh->matrix * above;
}

void ComplexObject::SubMesh::GetPosition(Math::Vector& out) const
{
    Math::Matrix placement;
    GetTransformationMatrix(placement);
    // With row vectors the translation sits in row 3.
    out = placement.row(3);
}

// ---------------------------------------------------------------------------
// ComplexObject

ComplexObject::ComplexObject(Res::VTLMFile* file_, const Math::Matrix* ownerMatrix_, Renderer* renderer_)
    : file(file_), ownerMatrix(ownerMatrix_), root(firstMesh(file_), nullptr, *this), renderer(renderer_)
{
    // renderer is declared after root and is still unset while the nodes are built, so work that
    // needs it waits for this body.
    root.Compile();
    Show();
}

ComplexObject::~ComplexObject()
{
    Hide();
}

void ComplexObject::Show()
{
    // addtorenderer puts a transparent root in the alpha list; adding it here as well would draw
    // it twice.
    if (!root.isTransparent())
        renderer->addMesh(&root);
    root.addtorenderer();
}

void ComplexObject::Hide()
{
    root.unregister();
    if (!root.isTransparent())
        renderer->removeMesh(&root);
}

void ComplexObject::render()
{
    glPushMatrix();
    glMultMatrixf(ownerMatrix->m);
    root.renderAsRoot();
    glPopMatrix();
}

} // namespace Gra
