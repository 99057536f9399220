// A loaded model shown in the world: a tree of sub-mesh nodes that mirrors the
// model's mesh tree, placed by a matrix its owner keeps and changes freely.
// The root draws the opaque part of the tree in the opaque pass, every
// transparent mesh is drawn by its own node in the transparent pass, and every
// mesh with a behaviour is advanced by its node.
#pragma once

#include "core/Math.h"
#include "gra/Drawable.h"

#include <vector>

namespace Res {
class VTLMFile;
class VTLMMesh;
} // namespace Res

namespace Gra {

class Renderer;

class ComplexObject {
public:
    class SubMesh : public AnimatedObject, public AlphaObject {
    public:
        // Builds the node and, below it, one node per child of the mesh.
        SubMesh(Res::VTLMMesh* mesh, const SubMesh* parent, const ComplexObject& owner);
        ~SubMesh() override;
        // A copy would share the children it deletes.
        SubMesh(const SubMesh&) = delete;
        SubMesh& operator=(const SubMesh&) = delete;

        // Uploads the GPU data of the whole subtree; registers nothing.
        void Compile();
        // Registers (unregisters) every transparent and every animated node
        // of the subtree, in pre-order.
        void addtorenderer();
        void unregister();

        void animate(float seconds) override;
        // Draws this node where the tree puts it; the renderer calls it for
        // the root in the opaque pass and for each transparent node.
        void render() override;

        void recursiveTransform() const;
        // Draws the node's own rotation and mesh, then its opaque children.
        void renderAsRoot();
        void renderInHierarchy();
        static void RenderOpaque(SubMesh* node);

        // The node's placement from the matrices of the tree, without the
        // rotations of the behaviours.
        void GetTransformationMatrix(Math::Matrix& out) const;
        void GetPosition(Math::Vector& out) const;

        bool isTransparent() const;
        bool isAnimated() const;
        float getAngle() const { return angle; }
        const std::vector<SubMesh*>& getChildren() const { return children; }
        Res::VTLMMesh* getMesh() const { return mesh; }

    private:
        const SubMesh* parent;
        const ComplexObject& owner;
        std::vector<SubMesh*> children;
        Res::VTLMMesh* mesh;
        float angle;
    };

    // The model's first mesh is the root; a model without meshes throws the
    // standard out-of-range exception. Shown from construction on.
    ComplexObject(Res::VTLMFile* file, const Math::Matrix* ownerMatrix, Renderer* renderer);
    ~ComplexObject();
    // The nodes refer to their object, so it stays where it was built.
    ComplexObject(const ComplexObject&) = delete;
    ComplexObject& operator=(const ComplexObject&) = delete;

    void Show();
    void Hide();
    // Draws the opaque part of the tree once under the owner's matrix,
    // outside the renderer's passes and whether shown or not.
    void render();

    SubMesh& getRoot() { return root; }
    // For an owner whose matrix moves to another record: the nodes read the
    // new one from the next draw on.
    void SetOwnerMatrix(const Math::Matrix* matrix) { ownerMatrix = matrix; }
    const Math::Matrix* GetOwnerMatrix() const { return ownerMatrix; }

private:
    Res::VTLMFile* file;
    const Math::Matrix* ownerMatrix;
    SubMesh root;
    Renderer* renderer;
};

} // namespace Gra
