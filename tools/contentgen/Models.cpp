/*
 * Builds models in code and writes each as OBJ meshes, an MTL file and a vtlmprep XML file naming
 * the meshes and collision shapes. makeModel looks a name up in table() and runs the generator
 * stored there with the output directory. Generators fill Groups with primitives, often in a local
 * Group that place then textures and moves, and write them through ObjFile. The helicopters share
 * writeHelicopter and differ in their HeliDesign numbers; scenery goes through writeStatic.
 * Lengths mostly run along x, with y up.
 */
#include "Models.h"

#include "Geometry.h"

#include <cmath>
#include <functional>
#include <map>
#include <sstream>

namespace ContentGen {
namespace {

const float pi = 3.14159265358979f;

// Appends `src`, built in local coordinates, moved by `x`; `fix` may set
// texture coordinates from the local positions first.
void place(Group& dst, Group src, const Xform& x, const std::function<void(Vertex&)>& fix = {})
{
    // Corners are taken three at a time, so an incomplete triangle at the end is dropped. src is a
    // copy, which leaves the caller's group in local coordinates.
    for (size_t i = 0; i + 2 < src.corners.size(); i += 3) {
        Vertex v[3] = {src.corners[i], src.corners[i + 1], src.corners[i + 2]};
        for (Vertex& c : v) {
            if (fix)
                fix(c);
            c.p = x.point(c.p);
            c.n = x.dir(c.n);
        }
        // The corners go in without the winding step of Group::triangle. That works because a
        // rotation and a shift keep the winding; a mirroring x would turn the faces inside out.
        dst.corners.insert(dst.corners.end(), v, v + 3);
    }
}

std::string vec(V3 v)
{
    std::ostringstream s;
    s << v.x << " " << v.y << " " << v.z;
    return s.str();
}

const char* xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// ---- helicopters ----------------------------------------------------------

struct HeliDesign {
    std::vector<Section> fuselage;  // ascending x, tail boom included
    V3 canopyCentre, canopyRadii;
    // The main rotor is modelled around its own origin, and this point goes into the vtlmprep as
    // its offset. tailHub works alike.
    V3 hub;
    unsigned blades;
    // bladeLength reaches from the rotor axis to the tip, so it is the rotor's radius. mastBase is
    // the height where the mast starts; the designs put it below the top of the fuselage so that
    // no gap shows.
    float bladeLength, bladeWidth, mastBase;
    V3 tailHub;
    unsigned tailBlades;
    float tailBladeLength;
    float finX0, finX1, finY0, finY1;      // vertical fin at the tail
    // stabSpan counts from the middle to one tip, as the box runs from -stabSpan to stabSpan.
    // wingSpan is used likewise.
    float stabX0, stabX1, stabY, stabSpan; // horizontal stabiliser
    float skidY, skidZ, skidX0, skidX1, strutTop;
    bool stubWings;
    // Read only when stubWings is true; designs without wings leave these unset.
    float wingX, wingY, wingSpan;
    // In the designs here cabinMin.y is the underside of the skid tubes, skidY minus their radius
    // of 0.05, and the cabin and tail boxes meet at the same x.
    V3 cabinMin, cabinMax, tailMin, tailMax;  // convex collision parts
    float rotorSpeed, tailSpeed;
};

// Makes a flat blade along x that starts at `from` and ends at `length`, so the blade itself
// measures length - from. Texture coordinate s is the share of the distance from the axis and
// reaches 1 at the tip; t goes from 0 to 1 across the width.
void blade(Group& g, const Xform& x, float from, float length, float width, float thickness)
{
    Group local;
    box(local, Xform(), {from, -thickness / 2, -width / 2}, {length, thickness / 2, width / 2}, 1);
    place(g, local, x, [&](Vertex& v) {
        v.s = v.p.x / length;
        v.t = v.p.z / width + 0.5f;
    });
}

void tube(Group& g, V3 a, V3 b, float radius, float uvPerMetre)
{
    // A cylinder along y from 0 to |b - a|, turned onto a -> b.
    V3 d = b - a;
    // a and b must differ: a zero length leaves no direction to normalise.
    float len = std::sqrt(dot(d, d));
    V3 y = normalise(d);
    // The helper must not be parallel to the tube, or the cross product vanishes. A skid along x
    // takes {0, 1, 0}; an upright tube has y.y = 1 and takes {1, 0, 0}.
    V3 helper = std::fabs(y.y) < 0.9f ? V3{0, 1, 0} : V3{1, 0, 0};
    V3 xAxis = normalise(cross(helper, y));
    // This order of factors gives a right-handed frame; swapped, it would mirror the cylinder and
    // turn its faces inward.
    V3 zAxis = cross(xAxis, y);
    Xform x;
    x.r0 = xAxis, x.r1 = y, x.r2 = zAxis, x.t = a;
    cylinder(g, x, radius, 0, len, 10, uvPerMetre);
}

void writeHelicopter(const std::string& dir, const std::string& name, const HeliDesign& d)
{
    // Apart from the vtlmprep, the file names are the same for every helicopter, so each design
    // needs a directory of its own.
    writeMtl(dir + "/heli.mtl",
             {{"skin", "skin.png", {0.8f, 0.8f, 0.8f}, {0.25f, 0.25f, 0.25f}, {0.5f, 0.5f, 0.5f}, 40},
              {"rotor", "rotor.png", {0.6f, 0.6f, 0.6f}, {0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f}, 10},
              {"canopy", "canopy.png", {0.9f, 0.95f, 1.0f}, {0.3f, 0.3f, 0.3f}, {1, 1, 1}, 90}});

    ObjFile body;
    body.object("body");
    // hull must be filled before the next group is asked for: an Object keeps its groups in a
    // vector, and adding one can move them and leave this reference dangling.
    Group& hull = body.group("hull", "skin");
    loft(hull, Xform(), d.fuselage, 24, 0.25f);
    box(hull, Xform(), {d.finX0, d.finY0, -0.06f}, {d.finX1, d.finY1, 0.06f}, 0.5f);
    box(hull, Xform(), {d.stabX0, d.stabY - 0.04f, -d.stabSpan}, {d.stabX1, d.stabY + 0.04f, d.stabSpan}, 0.5f);
    if (d.stubWings) {
        box(hull, Xform(), {d.wingX - 0.5f, d.wingY - 0.07f, -d.wingSpan}, {d.wingX + 0.5f, d.wingY + 0.07f, d.wingSpan}, 0.5f);
        for (float side : {-1.0f, 1.0f}) {
            Group pod;
            // The cylinder runs along y from 0 to 1.8; turned onto x and shifted, it spans 0.9
            // either side of wingX. Its top is 0.25 - 0.22 = 0.03 below the wing's middle plane,
            // inside the wing, so the pod is joined to it.
            cylinder(pod, then(rotateZ(-90), translate({d.wingX - 0.9f, d.wingY - 0.25f, side * d.wingSpan * 0.8f})),
                     0.22f, 0, 1.8f, 12, 0.5f);
            hull.corners.insert(hull.corners.end(), pod.corners.begin(), pod.corners.end());
        }
    }
    Group& gear = body.group("gear", "rotor");
    cylinder(gear, translate({d.hub.x, 0, d.hub.z}), 0.12f, d.mastBase, d.hub.y, 10, 1);
    for (float side : {-1.0f, 1.0f}) {
        float z = side * d.skidZ;
        tube(gear, {d.skidX0, d.skidY, z}, {d.skidX1, d.skidY, z}, 0.05f, 1);
        tube(gear, {d.skidX1, d.skidY, z}, {d.skidX1 + 0.3f, d.skidY + 0.2f, z}, 0.05f, 1);
        // Struts stand a quarter and three quarters along the skid: for -1.2 to 1.6 that is x =
        // -0.5 and 0.9. Their upper ends lean inwards to 0.6 of the skid's z.
        float strut0 = d.skidX0 + 0.25f * (d.skidX1 - d.skidX0), strut1 = d.skidX0 + 0.75f * (d.skidX1 - d.skidX0);
        for (float sx : {strut0, strut1})
            tube(gear, {sx, d.skidY, z}, {sx, d.strutTop, z * 0.6f}, 0.045f, 1);
    }
    body.write(dir + "/body.obj", "heli.mtl");

    ObjFile canopy;
    canopy.object("canopy");
    // The canopy gets its own file because alpha is set for a whole mesh in the vtlmprep.
    ellipsoid(canopy.group("glass", "canopy"), Xform(), d.canopyCentre, d.canopyRadii, 24, true);
    canopy.write(dir + "/canopy.obj", "heli.mtl");

    ObjFile rotor;
    rotor.object("mainrotor");
    Group& rg = rotor.group("blades", "rotor");
    cylinder(rg, Xform(), 0.25f, -0.12f, 0.12f, 12, 1);
    // Three blades stand 120 degrees apart. They start at 0.2, inside the hub's radius of 0.25, so
    // that they join it.
    for (unsigned i = 0; i < d.blades; ++i)
        blade(rg, rotateY(360.0f * i / d.blades), 0.2f, d.bladeLength, d.bladeWidth, 0.05f);
    rotor.write(dir + "/mainrotor.obj", "heli.mtl");

    // The tail rotor turns about z; its blades lie in the x-y plane.
    ObjFile tail;
    tail.object("tailrotor");
    Group& tg = tail.group("blades", "rotor");
    cylinder(tg, rotateX(90), 0.08f, -0.06f, 0.06f, 10, 1);
    // The first turn stands the flat blade up into the x-y plane, the second spreads the blades
    // about z. In the other order the whole fan would end up in the x-z plane.
    for (unsigned i = 0; i < d.tailBlades; ++i)
        blade(tg, then(rotateX(90), rotateZ(360.0f * i / d.tailBlades)), 0.05f, d.tailBladeLength, 0.12f, 0.03f);
    tail.write(dir + "/tailrotor.obj", "heli.mtl");

    // Two convex parts: the cabin with the skids, and the tail boom.
    ObjFile collision;
    auto hullBox = [&](const std::string& part, V3 lo, V3 hi) {
        Object& o = collision.object(part);
        // The bits of i pick the corner: 1 chooses x, 2 chooses y and 4 chooses z, so i = 5 is
        // {hi.x, lo.y, hi.z}.
        for (int i = 0; i < 8; ++i)
            o.points.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    };
    hullBox("cabin", d.cabinMin, d.cabinMax);
    hullBox("tail", d.tailMin, d.tailMax);
    collision.write(dir + "/collision.obj", "");

    std::ostringstream prep;
    // The canopy and both rotors are nested in the body's mesh element. The rotation axes must
    // match how the rotors were built above: y for the main one, z for the tail.
    prep << xmlHead << "<vtlmprep version=\"2\">\n"
         << "<mesh src=\"body.obj\">\n"
         << "<mesh src=\"canopy.obj\" alpha=\"yes\" />\n"
         << "<mesh src=\"mainrotor.obj\" offset=\"" << vec(d.hub) << "\">\n"
         << "<behaviour type=\"rotation\" speed=\"" << d.rotorSpeed << "\" axis=\"0 1 0\" />\n"
         << "</mesh>\n"
         << "<mesh src=\"tailrotor.obj\" offset=\"" << vec(d.tailHub) << "\">\n"
         << "<behaviour type=\"rotation\" speed=\"" << d.tailSpeed << "\" axis=\"0 0 1\" />\n"
         << "</mesh>\n"
         << "</mesh>\n"
         << "<moveableCollision>\n<convex src=\"collision.obj\" />\n</moveableCollision>\n"
         << "</vtlmprep>\n";
    writeText(dir + "/" + name + ".vtlmprep", prep.str());
}

// A light, nimble scout.
HeliDesign kestrel()
{
    HeliDesign d;
    // The last section has zero radii and closes the nose to a point, while the first keeps a
    // small ellipse that is capped as the blunt end of the boom.
    d.fuselage = {{-5.3f, 0.75f, 0.09f, 0.07f}, {-3.5f, 0.7f, 0.13f, 0.11f}, {-1.8f, 0.55f, 0.3f, 0.26f},
                  {-1.0f, 0.35f, 0.62f, 0.52f}, {0.0f, 0.25f, 0.82f, 0.66f}, {1.2f, 0.15f, 0.78f, 0.62f},
                  {2.0f, 0.05f, 0.55f, 0.45f}, {2.45f, 0.0f, 0.22f, 0.18f}, {2.55f, 0.0f, 0.0f, 0.0f}};
    d.canopyCentre = {1.15f, 0.35f, 0};
    d.canopyRadii = {1.1f, 0.62f, 0.6f};
    d.hub = {0, 1.35f, 0};
    d.blades = 3, d.bladeLength = 4.4f, d.bladeWidth = 0.24f, d.mastBase = 0.9f;
    // The z of 0.18 holds the tail rotor beside the fin: its hub reaches in to 0.12, and the fin's
    // surface is at 0.06.
    d.tailHub = {-5.05f, 0.85f, 0.18f};
    d.tailBlades = 2, d.tailBladeLength = 0.8f;
    d.finX0 = -5.4f, d.finX1 = -4.7f, d.finY0 = 0.6f, d.finY1 = 1.55f;
    d.stabX0 = -4.3f, d.stabX1 = -3.8f, d.stabY = 0.72f, d.stabSpan = 0.7f;
    d.skidY = -1.05f, d.skidZ = 0.75f, d.skidX0 = -1.2f, d.skidX1 = 1.6f, d.strutTop = -0.35f;
    d.stubWings = false;
    d.cabinMin = {-1.3f, -1.1f, -0.8f}, d.cabinMax = {2.5f, 1.05f, 0.8f};
    d.tailMin = {-5.4f, 0.45f, -0.2f}, d.tailMax = {-1.3f, 1.5f, 0.2f};
    d.rotorSpeed = 16, d.tailSpeed = 40;
    return d;
}

// A heavy transport with a long cabin and five blades.
HeliDesign goliath()
{
    HeliDesign d;
    d.fuselage = {{-10.6f, 1.9f, 0.2f, 0.15f}, {-7.5f, 1.75f, 0.35f, 0.3f}, {-4.2f, 1.3f, 0.9f, 0.8f},
                  {-3.0f, 0.95f, 1.45f, 1.3f}, {-1.0f, 0.8f, 1.6f, 1.45f}, {1.5f, 0.8f, 1.6f, 1.45f},
                  {3.3f, 0.7f, 1.4f, 1.3f}, {4.4f, 0.45f, 0.95f, 0.95f}, {4.95f, 0.35f, 0.4f, 0.4f},
                  {5.1f, 0.35f, 0.0f, 0.0f}};
    d.canopyCentre = {3.3f, 1.2f, 0};
    d.canopyRadii = {1.5f, 0.9f, 1.2f};
    d.hub = {0, 2.95f, 0};
    // Blades of 8.2 stay clear of the tail rotor, whose foremost reach is -10.2 + 1.5 = -8.7.
    d.blades = 5, d.bladeLength = 8.2f, d.bladeWidth = 0.5f, d.mastBase = 2.2f;
    d.tailHub = {-10.2f, 2.3f, 0.32f};
    d.tailBlades = 4, d.tailBladeLength = 1.5f;
    d.finX0 = -10.8f, d.finX1 = -9.5f, d.finY0 = 1.7f, d.finY1 = 3.6f;
    d.stabX0 = -9.0f, d.stabX1 = -8.0f, d.stabY = 1.8f, d.stabSpan = 1.6f;
    d.skidY = -1.25f, d.skidZ = 1.35f, d.skidX0 = -2.8f, d.skidX1 = 3.2f, d.strutTop = -0.5f;
    d.stubWings = false;
    d.cabinMin = {-3.2f, -1.3f, -1.5f}, d.cabinMax = {5.0f, 2.45f, 1.5f};
    d.tailMin = {-10.8f, 1.4f, -0.4f}, d.tailMax = {-3.2f, 3.4f, 0.4f};
    d.rotorSpeed = 10, d.tailSpeed = 30;
    return d;
}

// A slim gunship with stub wings and rocket pods.
HeliDesign hornet()
{
    HeliDesign d;
    d.fuselage = {{-7.8f, 1.25f, 0.14f, 0.1f}, {-5.0f, 1.1f, 0.22f, 0.18f}, {-2.4f, 0.85f, 0.45f, 0.35f},
                  {-1.2f, 0.6f, 0.82f, 0.5f}, {0.5f, 0.5f, 0.95f, 0.55f}, {2.2f, 0.35f, 0.8f, 0.5f},
                  {3.4f, 0.15f, 0.45f, 0.35f}, {4.0f, 0.05f, 0.15f, 0.12f}, {4.1f, 0.05f, 0.0f, 0.0f}};
    d.canopyCentre = {1.7f, 0.95f, 0};
    d.canopyRadii = {1.9f, 0.62f, 0.46f};
    d.hub = {0, 2.05f, 0};
    d.blades = 4, d.bladeLength = 6.2f, d.bladeWidth = 0.36f, d.mastBase = 1.4f;
    d.tailHub = {-7.55f, 1.35f, 0.22f};
    d.tailBlades = 4, d.tailBladeLength = 1.0f;
    d.finX0 = -7.9f, d.finX1 = -7.0f, d.finY0 = 1.1f, d.finY1 = 2.5f;
    d.stabX0 = -6.6f, d.stabX1 = -6.0f, d.stabY = 1.15f, d.stabSpan = 1.1f;
    d.skidY = -1.05f, d.skidZ = 0.85f, d.skidX0 = -1.6f, d.skidX1 = 1.9f, d.strutTop = -0.3f;
    d.stubWings = true, d.wingX = -0.2f, d.wingY = 0.35f, d.wingSpan = 1.9f;
    d.cabinMin = {-1.6f, -1.1f, -0.9f}, d.cabinMax = {4.0f, 1.6f, 0.9f};
    d.tailMin = {-7.9f, 0.7f, -0.3f}, d.tailMax = {-1.6f, 2.4f, 0.3f};
    d.rotorSpeed = 13, d.tailSpeed = 36;
    return d;
}

// ---- the missile ------------------------------------------------------------

// Along x, 1.556 long and 0.081 in radius like its collision cylinder,
// centred on the origin.
void writeMissile(const std::string& dir)
{
    writeMtl(dir + "/missile.mtl", {{"missile", "missile.png", {0.9f, 0.9f, 0.9f}, {0.3f, 0.3f, 0.3f}, {0.6f, 0.6f, 0.6f}, 60}});
    const float half = 1.55578697f / 2, r = 0.0813710019f;
    ObjFile obj;
    obj.object("missile");
    Group& g = obj.group("body", "missile");
    auto alongU = [&](Vertex& v) { v.s = (v.p.y + half) / (2 * half); };
    Group shell;
    // The shell stops 0.25 short of the full length, where the first nose section takes over with
    // the same radius.
    cylinder(shell, Xform(), r, 0, 2 * half - 0.25f, 14, 1);
    // The shell is centred along y first and then turned onto x. The texture formula still sees y
    // counted from 0 at the tail, so s is the share of the whole length and ends at about 0.84,
    // where the cone's own s begins.
    place(g, shell, then(translate({0, -half, 0}), rotateZ(-90)), [&](Vertex& v) {
        v.s = v.p.y / (2 * half);
        v.t = std::atan2(v.p.z, v.p.x) / (2 * pi) + 0.5f;
    });
    (void)alongU;
    // Nose cone.
    std::vector<Section> nose = {{half - 0.25f, 0, r, r}, {half - 0.12f, 0, r * 0.75f, r * 0.75f},
                                 {half - 0.03f, 0, r * 0.3f, r * 0.3f}, {half, 0, 0, 0}};
    Group cone;
    loft(cone, Xform(), nose, 14, 1);
    place(g, cone, Xform(), [&](Vertex& v) { v.s = (v.p.x + half) / (2 * half); });
    // Four fins at the tail.
    for (int i = 0; i < 4; ++i) {
        Group fin;
        // The inner edge sits at 0.8 of the radius, inside the shell, so no gap opens between the
        // flat fin and the round body.
        box(fin, Xform(), {-half, r * 0.8f, -0.006f}, {-half + 0.22f, r + 0.12f, 0.006f}, 1);
        place(g, fin, rotateX(90.0f * i + 45), [&](Vertex& v) {
            v.s = 0.02f;
            v.t = 0.5f;
        });
    }
    obj.write(dir + "/missile.obj", "missile.mtl");
    writeText(dir + "/missile.vtlmprep", std::string(xmlHead) +
                                             "<vtlmprep version=\"2\">\n<mesh src=\"missile.obj\" />\n</vtlmprep>\n");
}

// ---- placed objects -----------------------------------------------------------

void writeStatic(const std::string& dir, const std::string& name, const std::vector<Material>& materials,
                 const std::vector<Group>& visual, const std::vector<Group>& solid)
{
    writeMtl(dir + "/" + name + ".mtl", materials);
    ObjFile obj;
    obj.object(name);
    // The OBJ refers to materials by name, so each group's material must occur in `materials`.
    for (const Group& g : visual)
        obj.group(g.name, g.material).corners = g.corners;
    obj.write(dir + "/" + name + ".obj", name + ".mtl");
    ObjFile col;
    col.object(name + "_collision");
    for (const Group& g : solid)
        col.group(g.name, "").corners = g.corners;
    col.write(dir + "/" + name + "_collision.obj", "");
    writeText(dir + "/" + name + ".vtlmprep", std::string(xmlHead) + "<vtlmprep version=\"2\">\n<mesh src=\"" + name +
                                                  ".obj\" />\n<staticCollision src=\"" + name +
                                                  "_collision.obj\" />\n</vtlmprep>\n");
}

Material mat(const std::string& name, const std::string& texture)
{
    // The values follow the member order of Material, so reordering its fields would silently
    // change what they set.
    return {name, texture, {0.8f, 0.8f, 0.8f}, {0.3f, 0.3f, 0.3f}, {0.2f, 0.2f, 0.2f}, 15};
}

// A hangar 40 long (x), 30 wide, its arched roof 13 high, doors facing +x.
void writeHangar(const std::string& dir)
{
    Group walls{"walls", "metal", {}}, roof{"roof", "metal", {}}, doors{"doors", "door", {}};
    box(walls, Xform(), {-20, 0, -15}, {20, 8, 15}, 1.0f / 8);
    // The roof is half an ellipse standing on the wall tops: m = 0 is at z = 15 and y = 8, m = 8
    // is the ridge at y = 13, and m = 16 is at z = -15. An arch is no full ring, hence the false.
    surfaceGrid(
        roof, Xform(), 2, 17, false,
        [](unsigned k, unsigned m) {
            float a = pi * m / 16;
            return V3{k ? 20.0f : -20.0f, 8 + 5 * std::sin(a), 15 * std::cos(a)};
        },
        [](unsigned k, unsigned m) { return std::make_pair(m / 4.0f, k * 4.0f); });
    // The roof surface leaves both ends open, so a fan of 16 triangles fills each. One corner
    // order serves both ends because triangle sets the winding from the normals, whose sign must
    // therefore point outwards.
    for (int end = 0; end < 2; ++end) {
        float x = end ? 20.0f : -20.0f;
        for (unsigned m = 0; m < 16; ++m) {
            float a0 = pi * m / 16, a1 = pi * (m + 1) / 16;
            Vertex c, v0, v1;
            c.p = {x, 8, 0};
            v0.p = {x, 8 + 5 * std::sin(a0), 15 * std::cos(a0)};
            v1.p = {x, 8 + 5 * std::sin(a1), 15 * std::cos(a1)};
            c.n = v0.n = v1.n = {end ? 1.0f : -1.0f, 0, 0};
            c.s = 0.5f, c.t = 0;
            v0.s = v0.p.z / 8, v0.t = v0.p.y / 8;
            v1.s = v1.p.z / 8, v1.t = v1.p.y / 8;
            roof.triangle(c, v0, v1);
        }
    }
    // The doors stand 0.15 in front of the closed wall and stay out of the collision mesh, as the
    // wall is right behind them.
    box(doors, Xform(), {20, 0, -11}, {20.15f, 7.2f, 11}, 1.0f / 4);
    writeStatic(dir, "hangar", {mat("metal", "corrugated.png"), mat("door", "steel.png")}, {walls, roof, doors},
                {walls, roof});
}

// A control tower: a round shaft with a glazed cabin on top.
void writeTower(const std::string& dir)
{
    Group concrete{"shaft", "wall", {}}, plain{"slabs", "plain", {}}, cabin{"cabin", "glass", {}}, mast{"mast", "steel", {}};
    box(plain, Xform(), {-3.5f, 0, -3.5f}, {3.5f, 2.5f, 3.5f}, 1.0f / 6);
    // No caps are needed: the base below and the cabin above are both wider than the shaft and
    // cover its ends.
    cylinder(concrete, Xform(), 2.2f, 2.5f, 16, 20, 1.0f / 6, false);
    box(plain, Xform(), {-4.6f, 20, -4.6f}, {4.6f, 20.6f, 4.6f}, 1.0f / 6);
    Group glass;
    box(glass, Xform(), {-4, 16, -4}, {4, 20, 4}, 1);
    place(cabin, glass, Xform(), [](Vertex& v) {
        // Side faces have a level normal and show the whole texture: z or x from -4 to 4 becomes 0
        // to 1, as does the height from 16 to 20. Top and bottom take one texture point and so a
        // single colour.
        bool side = std::fabs(v.n.y) < 0.5f;
        v.s = side ? (std::fabs(v.n.x) > 0.5f ? v.p.z : v.p.x) / 8 + 0.5f : 0.04f;
        v.t = side ? (v.p.y - 16) / 4 : 0.04f;
    });
    cylinder(mast, Xform(), 0.1f, 20.6f, 26, 8, 1);
    writeStatic(dir, "tower",
                {mat("wall", "tower_wall.png"), mat("plain", "concrete.png"), mat("glass", "glass.png"),
                 mat("steel", "steel.png")},
                {concrete, plain, cabin, mast}, {concrete, plain, cabin});
}

// A fuel tank, 10 across and 8.8 high.
void writeTank(const std::string& dir)
{
    Group g{"tank", "tank", {}};
    Group shell;
    // A group of its own lets the texture formula touch the shell but not the dome. The dome
    // closes the top at the same radius, so that end needs no cap.
    cylinder(shell, Xform(), 5, 0, 7, 32, 1, false);
    place(g, shell, Xform(), [](Vertex& v) {
        v.s = (std::atan2(v.p.z, v.p.x) / (2 * pi) + 0.5f) * 4;
        v.t = v.p.y / 7;
    });
    ellipsoid(g, Xform(), {0, 7, 0}, {5, 1.8f, 5}, 32, true);
    writeStatic(dir, "tank", {mat("tank", "tank.png")}, {g}, {g});
}

// Rail track. A straight piece runs along x from -10 to 10; a circular
// piece follows the arc of radius 50 around its origin from x towards z
// through a quarter turn, as its track description in the map says.
const float gauge = 0.7175f, sleeperSpacing = 0.6f, ballastTop = 0.3f, railTop = 0.57f;

void writeTrackStraight(const std::string& dir)
{
    Group ballast{"ballast", "gravel", {}}, sleepers{"sleepers", "wood", {}}, rails{"rails", "steel", {}};
    box(ballast, Xform(), {-10, 0, -1.6f}, {10, ballastTop, 1.6f}, 0.5f);
    // The 33 sleepers reach from -9.6 to -9.6 + 32 * 0.6 = 9.6, evenly about the middle.
    for (int i = 0; i < 33; ++i) {
        float x = -9.6f + sleeperSpacing * i;
        box(sleepers, Xform(), {x - 0.12f, ballastTop, -1.2f}, {x + 0.12f, 0.42f, 1.2f}, 1);
    }
    // gauge is measured from the middle of the track to the middle of a rail, so the rails are
    // 1.435 apart. They rest on the sleeper tops at 0.42.
    for (float side : {-1.0f, 1.0f})
        box(rails, Xform(), {-10, 0.42f, side * gauge - 0.035f}, {10, railTop, side * gauge + 0.035f}, 1);
    writeStatic(dir, "track_straight",
                {mat("gravel", "gravel.png"), mat("wood", "wood.png"), mat("steel", "steel.png")},
                {ballast, sleepers, rails}, {ballast});
}

// An annular strip between radii r0 and r1 from angle 0 to `angle`, with
// its top at y1 and sides down to y0.
void arcBand(Group& g, float radius, float r0, float r1, float y0, float y1, float angle, unsigned segments)
{
    for (unsigned k = 0; k < segments; ++k) {
        float a0 = angle * k / segments, a1 = angle * (k + 1) / segments;
        auto at = [&](float r, float a, float y, V3 n, float s) {
            Vertex v;
            v.p = {r * std::cos(a), y, r * std::sin(a)};
            v.n = n;
            v.s = s;
            // t uses the one given radius for all corners, so the inner and outer edges stay level
            // in the texture. A quarter turn at radius 50 gives 50 * 1.571 / 4, about 19.6
            // repeats.
            v.t = a * radius / 4;
            return v;
        };
        V3 up{0, 1, 0};
        g.quad(at(r0, a0, y1, up, 0), at(r1, a0, y1, up, 1), at(r1, a1, y1, up, 1), at(r0, a1, y1, up, 0));
        // The side normals are those of the true arc at each end of the segment, so neighbouring
        // segments share them and the shading shows no edges. The band gets neither an underside
        // nor end faces.
        V3 out0{std::cos(a0), 0, std::sin(a0)}, out1{std::cos(a1), 0, std::sin(a1)};
        g.quad(at(r1, a0, y0, out0, 0), at(r1, a1, y0, out1, 0), at(r1, a1, y1, out1, 0.2f), at(r1, a0, y1, out0, 0.2f));
        g.quad(at(r0, a0, y0, out0 * -1, 0), at(r0, a0, y1, out0 * -1, 0.2f), at(r0, a1, y1, out1 * -1, 0.2f),
               at(r0, a1, y0, out1 * -1, 0));
    }
}

void writeTrackCurve(const std::string& dir)
{
    const float radius = 50, angle = pi / 2;
    Group ballast{"ballast", "gravel", {}}, sleepers{"sleepers", "wood", {}}, rails{"rails", "steel", {}};
    // With 48 straight segments the band leaves the true arc by about 0.007 at most; the rails use
    // 96 and stay within 0.002.
    arcBand(ballast, radius, radius - 1.6f, radius + 1.6f, 0, ballastTop, angle, 48);
    // The count is rounded down, 78.54 / 0.6 = 130.9 to 130, and the spacing stretched to fit. The
    // half step below keeps the first and last sleeper about 0.3 from the ends.
    unsigned count = unsigned(radius * angle / sleeperSpacing);
    for (unsigned i = 0; i < count; ++i) {
        float a = (i + 0.5f) * angle / count;
        Group s;
        box(s, Xform(), {-1.2f, ballastTop, -0.12f}, {1.2f, 0.42f, 0.12f}, 1);
        // The sleeper is long in x, which is the radial direction once it is moved out to the
        // radius. The angle is negated so that it goes round from x towards z, as arcBand does.
        place(sleepers, s, then(translate({radius, 0, 0}), rotateY(-a * 180 / pi)));
    }
    for (float side : {-1.0f, 1.0f})
        arcBand(rails, radius, radius + side * gauge - 0.035f, radius + side * gauge + 0.035f, 0.42f, railTop, angle, 96);
    writeStatic(dir, "track_curve",
                {mat("gravel", "gravel.png"), mat("wood", "wood.png"), mat("steel", "steel.png")},
                {ballast, sleepers, rails}, {ballast});
}

// A diesel locomotive for the rail track: its wheel sets stand 9 either
// side of its middle and its wheels on the rail tops of the track models.
void writeLocomotive(const std::string& dir)
{
    writeMtl(dir + "/emdf3a.mtl", {{"livery", "emdf3a.png", {0.8f, 0.8f, 0.8f}, {0.3f, 0.3f, 0.3f}, {0.4f, 0.4f, 0.4f}, 30},
                                   {"running", "steel.png", {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}, {0.3f, 0.3f, 0.3f}, 10}});
    const float rail = railTop;
    ObjFile obj;
    obj.object("emdf3a");
    Group& body = obj.group("body", "livery");
    Group local;
    box(local, Xform(), {-9.6f, 1.1f, -1.5f}, {9.6f, 1.5f, 1.5f}, 1);   // frame
    box(local, Xform(), {-8.8f, 1.5f, -1.25f}, {4.6f, 4.0f, 1.25f}, 1); // long hood
    box(local, Xform(), {4.6f, 1.5f, -1.5f}, {8.0f, 4.4f, 1.5f}, 1);    // cab
    box(local, Xform(), {8.0f, 1.5f, -1.2f}, {9.4f, 3.0f, 1.2f}, 1);    // short hood
    // The boxes are built with heights above the rail top and lifted by rail here. The texture
    // formula runs before that, so the frame's underside at 1.1 gives t = 0 and the cab roof
    // height of 4.4 gives 1.
    place(body, local, translate({0, rail, 0}), [](Vertex& v) {
        // Livery bands by height: the texture's rows from the bottom up.
        v.s = (std::fabs(v.n.x) > 0.5f ? v.p.z : v.p.x) / 4;
        v.t = std::fabs(v.n.y) > 0.5f ? 0.95f : (v.p.y - 1.1f) / 3.3f;
    });
    // body is finished by now; as in writeHelicopter, a new group may move the earlier ones.
    Group& gear = obj.group("running", "running");
    for (float x : {-6.5f, 6.5f}) {
        box(gear, translate({0, rail, 0}), {x - 1.6f, 0.35f, -1.1f}, {x + 1.6f, 1.1f, 1.1f}, 1);
        // Wheel centres lie one wheel radius, 0.5, above the rail top, so the wheels just touch
        // it.
        for (float wx : {x - 1.0f, x + 1.0f})
            for (float side : {-1.0f, 1.0f})
                cylinder(gear, then(rotateX(90), translate({wx, rail + 0.5f, side * gauge})), 0.5f, -0.07f, 0.07f, 16, 1);
    }
    obj.write(dir + "/emdf3a.obj", "emdf3a.mtl");
    ObjFile hull;
    Object& o = hull.object("hull");
    for (int i = 0; i < 8; ++i)
        o.points.push_back({i & 1 ? 9.6f : -9.6f, rail + (i & 2 ? 4.4f : 0.0f), i & 4 ? 1.5f : -1.5f});
    hull.write(dir + "/emdf3a_hull.obj", "");
    writeText(dir + "/emdf3a.vtlmprep", std::string(xmlHead) +
                                            "<vtlmprep version=\"2\">\n<mesh src=\"emdf3a.obj\" />\n"
                                            "<moveableCollision>\n<convex src=\"emdf3a_hull.obj\" />\n</moveableCollision>\n"
                                            "</vtlmprep>\n");
}

// The map is built on the first call and then kept. Callers get the same object each time, which
// makeModel relies on when it compares an iterator from one call with end() from another. An entry
// here is what makes a generator known by name.
const std::map<std::string, std::function<void(const std::string&)>>& table()
{
    static const std::map<std::string, std::function<void(const std::string&)>> t = {
        {"kestrel", [](const std::string& d) { writeHelicopter(d, "kestrel", kestrel()); }},
        {"goliath", [](const std::string& d) { writeHelicopter(d, "goliath", goliath()); }},
        {"hornet", [](const std::string& d) { writeHelicopter(d, "hornet", hornet()); }},
        {"missile", writeMissile},
        {"hangar", writeHangar},
        {"tower", writeTower},
        {"tank", writeTank},
        {"track_straight", writeTrackStraight},
        {"track_curve", writeTrackCurve},
        {"emdf3a", writeLocomotive},
    };
    return t;
}

} // namespace

bool makeModel(const std::string& name, const std::string& dir)
{
    auto it = table().find(name);
    if (it == table().end())
        return false;
    it->second(dir);
    return true;
}

std::vector<std::string> modelNames()
{
    std::vector<std::string> names;
    // The map keeps its keys sorted, so the names come in alphabetical order, not in the order
    // written in table().
    for (auto& [name, f] : table())
        names.push_back(name);
    return names;
}

} // namespace ContentGen
