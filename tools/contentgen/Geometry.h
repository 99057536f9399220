// A small builder of textured triangle meshes and the Wavefront OBJ and MTL
// text the model compiler reads: objects, groups with one material each, and
// faces written position/texture/normal.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ContentGen {

struct V3 {
    float x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b);
V3 operator-(V3 a, V3 b);
V3 operator*(V3 a, float f);
V3 cross(V3 a, V3 b);
float dot(V3 a, V3 b);
V3 normalise(V3 a);

// A rotation (rows are the images of the local axes) and a translation.
struct Xform {
    V3 r0{1, 0, 0}, r1{0, 1, 0}, r2{0, 0, 1};
    V3 t;
    V3 point(V3 p) const { return r0 * p.x + r1 * p.y + r2 * p.z + t; }
    V3 dir(V3 d) const { return r0 * d.x + r1 * d.y + r2 * d.z; }
};
Xform translate(V3 t);
Xform rotateX(float degrees);
Xform rotateY(float degrees);
Xform rotateZ(float degrees);
// a then b: b.point(a.point(p)).
Xform then(const Xform& a, const Xform& b);

struct Vertex {
    V3 p, n;
    float s = 0, t = 0;
};

struct Group {
    std::string name, material;
    std::vector<Vertex> corners;  // three per triangle

    // Appends a triangle; its winding is made counter-clockwise seen from
    // the side its normals point to, so back-face culling keeps it.
    void triangle(Vertex a, Vertex b, Vertex c);
    void quad(Vertex a, Vertex b, Vertex c, Vertex d);
};

struct Object {
    std::string name;
    std::vector<Group> groups;
    std::vector<V3> points;  // extra positions without faces (collision clouds)
};

class ObjFile {
public:
    Object& object(const std::string& name);
    Group& group(const std::string& name, const std::string& material);
    void write(const std::string& path, const std::string& mtllib) const;

private:
    std::vector<Object> objects;
};

struct Material {
    std::string name, texture;
    V3 kd{0.8f, 0.8f, 0.8f}, ka{0.2f, 0.2f, 0.2f}, ks{0.3f, 0.3f, 0.3f};
    float ns = 20;
};
void writeMtl(const std::string& path, const std::vector<Material>& materials);
void writeText(const std::string& path, const std::string& text);

// Primitives. Texture coordinates grow with size by `uvPerMetre` unless a
// primitive says otherwise.
void box(Group& g, const Xform& x, V3 min, V3 max, float uvPerMetre);
// A surface of rows along a path; ring(k, m) gives point m of ring k. Rings
// wrap around when `closedRing`; the normals follow the surface.
void surfaceGrid(Group& g, const Xform& x, unsigned rows, unsigned ringPoints, bool closedRing,
                 const std::function<V3(unsigned k, unsigned m)>& point,
                 const std::function<std::pair<float, float>(unsigned k, unsigned m)>& uv);
// A cylinder around the local y axis from y0 to y1, with caps.
void cylinder(Group& g, const Xform& x, float radius, float y0, float y1, unsigned segments, float uvPerMetre,
              bool caps = true);
// A closed body swept along x through elliptic sections (x, centre y,
// half height, half width), capped at both ends.
struct Section {
    float x, cy, ry, rz;
};
void loft(Group& g, const Xform& x, const std::vector<Section>& sections, unsigned segments, float uvPerMetre);
// An ellipsoid, or its upper half when `upperHalf`.
void ellipsoid(Group& g, const Xform& x, V3 centre, V3 radii, unsigned segments, bool upperHalf);

} // namespace ContentGen
