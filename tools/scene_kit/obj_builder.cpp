// obj_builder.cpp — index sharing, face collection and the OBJ and MTL text
// of the scene generators' mesh builder.
#include "obj_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "file_output.h"

namespace scene_kit {
namespace {

std::string triple(V3 p) { return number(p.x) + " " + number(p.y) + " " + number(p.z); }
std::string colour(const double c[3]) { return triple({c[0], c[1], c[2]}); }

}  // namespace

// Naming an earlier group again makes it current again, so its faces may be added in several goes
// and still come out under one "g" line.
void ObjBuilder::useGroup(const std::string& name) {
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].name == name) {
            current_ = int(i);
            return;
        }
    groups.push_back({name, {}});
    current_ = int(groups.size()) - 1;
}

// Faces keep the position found here, not the name, so the material table must not be reordered
// once faces have been added.
void ObjBuilder::useMaterial(const std::string& name) {
    for (size_t i = 0; i < materials.size(); ++i)
        if (materials[i].name == name) {
            currentMaterial_ = int(i);
            return;
        }
    std::fprintf(stderr, "%s: no material \"%s\"\n", programName().c_str(), name.c_str());
    std::exit(1);
}

// The rounded text is the key, not the point: x values 0.33333 and 0.33334 both print as 0.3333,
// so points differing only in that share one index. Touching patches thus join without any search
// for near points.
int ObjBuilder::vertex(V3 p) { return index(vertexIndex_, vertexLines_, "v " + triple(p)); }
int ObjBuilder::texcoord(double u, double v) { return index(texIndex_, texLines_, "vt " + number(u) + " " + number(v)); }
int ObjBuilder::normal(V3 n) { return index(normalIndex_, normalLines_, "vn " + triple(normalized(n))); }

// Needs a useGroup call first, as current_ starts at -1, and at least three corners. A polygon of
// n corners fans into n - 2 triangles, so a quad adds 2 to the count.
void ObjBuilder::face(std::vector<Corner> corners) {
    triangles += int(corners.size()) - 2;
    groups[size_t(current_)].faces.push_back({currentMaterial_, std::move(corners)});
}

// The table finds a line's index, the vector keeps the order of writing. Both must grow together,
// since a face refers to a line by its position in the file.
int ObjBuilder::index(std::unordered_map<std::string, int>& table, std::vector<std::string>& lines,
                      const std::string& line) {
    auto it = table.find(line);
    if (it != table.end()) return it->second;
    lines.push_back(line);
    // Read after the push, so the first line gets 1, as OBJ counts. That leaves 0 free to mean "no
    // texture coordinate" in a Corner.
    int i = int(lines.size());
    table.emplace(line, i);
    return i;
}

std::string ObjBuilder::objText(const std::string& mtllib, const std::string& title) const {
    std::string out;
    out += "# " + title + "\n";
    out += "# Written by tools/" + programName() + "; edit the generator, not this file.\n";
    out += "# Scene units are metres; the demo scales the model by 5.\n";
    out += "mtllib " + mtllib + "\n\n";
    // These lines must go out in the order they were stored, because the face indices are
    // positions in the three lists, each counted separately.
    for (const auto& l : vertexLines_) out += l + "\n";
    out += "\n";
    for (const auto& l : texLines_) out += l + "\n";
    out += "\n";
    for (const auto& l : normalLines_) out += l + "\n";
    for (const Group& g : groups) {
        out += "\ng " + g.name + "\n";
        // Faces keep their order within each material; the materials follow
        // in the order in which the group first used them.
        std::vector<int> order;
        for (const Face& f : g.faces)
            if (std::find(order.begin(), order.end(), f.material) == order.end()) order.push_back(f.material);
        // One pass over the group's faces per material gives one usemtl line for each. Faces with
        // materials 2, 0, 2 make the order {2, 0}: both faces of 2 are written, then the one of 0.
        for (int m : order) {
            out += "usemtl " + materials[size_t(m)].name + "\n";
            for (const Face& f : g.faces) {
                if (f.material != m) continue;
                out += "f";
                for (const Corner& c : f.corners) {
                    out += " " + std::to_string(c.v) + "/";
                    // Vertex 5 with normal 3 gives "5//3" without a texture coordinate and "5/2/3"
                    // with coordinate 2.
                    if (c.t) out += std::to_string(c.t);
                    out += "/" + std::to_string(c.n);
                }
                out += "\n";
            }
        }
    }
    return out;
}

std::string ObjBuilder::mtlText(const std::string& objName) const {
    std::string out = "# Materials of " + objName + ", written by tools/" + programName() + ".\n";
    for (const Material& m : materials) {
        out += "\nnewmtl " + m.name + "\n";
        out += "Ka " + colour(m.ka) + "\n";
        out += "Kd " + colour(m.kd) + "\n";
        out += "Ks " + colour(m.ks) + "\n";
        out += "Ns " + number(m.ns) + "\n";
        out += "d " + number(m.d) + "\n";
        out += "illum 2\n";
        if (!m.map.empty()) out += "map_Kd " + m.map + "\n";
    }
    return out;
}

}  // namespace scene_kit
