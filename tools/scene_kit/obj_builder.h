// obj_builder.h — the mesh builder of the scene generators: collects
// vertices, texture coordinates and normals (each distinct line once), faces
// by group and material, the material table and the solids that the paths
// must keep clear of, and writes them as OBJ and MTL text.
//
//   ObjBuilder b;
//   b.materials.push_back(...);           // the material table comes first
//   b.useGroup("crates");
//   b.useMaterial("crate_wood");
//   b.face({{b.vertex(p), b.texcoord(u, v), b.normal(n)}, ...});
//   std::string obj = b.objText("INDOOR_STORAGE.mtl", "Indoor storage room."),
//               mtl = b.mtlText("INDOOR_STORAGE.obj");
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "vector_math.h"

namespace scene_kit {

struct Corner {
    int v, t, n;  // 1-based; t == 0 writes the v//n form
};
struct Face {
    int material;                 // 0-based index into ObjBuilder::materials
    std::vector<Corner> corners;  // counter-clockwise seen from the side the face looks to
};
struct Group {
    std::string name;
    std::vector<Face> faces;  // in the order they were added
};

struct Material {
    std::string name;
    double ka[3], kd[3], ks[3];
    double ns;         // MTL specular exponent, at most 100
    double d;          // 1 opaque, below 1 translucent
    std::string map;   // diffuse texture file, or empty
};

class ObjBuilder {
public:
    // Makes the named group current, creating it on first use.
    void useGroup(const std::string& name);
    // Makes the named material current; an unknown name stops the generator.
    void useMaterial(const std::string& name);
    // Whether the current material has a texture, so faces need texture coordinates.
    bool textured() const { return !materials[size_t(currentMaterial_)].map.empty(); }

    // 1-based indices; equal text after formatting gives the same index.
    int vertex(V3 p);
    int texcoord(double u, double v);
    int normal(V3 n);  // normalized before it is stored
    // Adds a face to the current group with the current material.
    void face(std::vector<Corner> corners);
    // Solids that the camera and the lights must keep clear of.
    void addSolid(const Box3& b) { solids.push_back(b); }

    // `title` is the first comment line; the second names the generator.
    std::string objText(const std::string& mtllib, const std::string& title) const;
    // `objName` is the OBJ file the library belongs to, for its comment line.
    std::string mtlText(const std::string& objName) const;

    std::vector<Material> materials;
    std::vector<Group> groups;
    std::vector<Box3> solids;  // bounds in scene units
    int triangles = 0;         // after fanning every face
    size_t vertexCount() const { return vertexLines_.size(); }
    size_t normalCount() const { return normalLines_.size(); }
    size_t texcoordCount() const { return texLines_.size(); }

private:
    static int index(std::unordered_map<std::string, int>& table, std::vector<std::string>& lines,
                     const std::string& line);
    std::unordered_map<std::string, int> vertexIndex_, texIndex_, normalIndex_;
    std::vector<std::string> vertexLines_, texLines_, normalLines_;
    int current_ = -1;  // index into groups
    int currentMaterial_ = 0;
};

}  // namespace scene_kit
