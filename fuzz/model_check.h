// model_check.h — what the OBJ fuzzers check of a model the reader returns:
// the guarantees that drawing, normals and the writer rely on, and the
// whole model as text to compare two readings of one file.
#ifndef FUZZ_MODEL_CHECK_H
#define FUZZ_MODEL_CHECK_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libraries/glm/glm.h"

// Walks a model once and aborts at the first broken rule, so a fuzzer reports the input that
// produced it, with two numbers that place the fault. The array pointers are tested before the
// triangles that index them, and the triangles before the groups that refer to them. A second
// function turns a model into text, so that two readings can be compared as strings. It
// dereferences names and arrays as it finds them, and obj_fuzz and glmLoadOBJ's path in load_fuzz
// call it only after the check has passed.
[[noreturn]] inline void broken(const char* fuzzer, const char* what, unsigned long a, unsigned long b) {
    std::fprintf(stderr, "%s: model breaks an invariant: %s (%lu, %lu)\n", fuzzer, what, a, b);
    std::abort();
}

// The guarantees of a model returned by the reader that drawing, normals and
// the writer index by without checking; with texcoordsInRange, also that
// every texture-coordinate index refers to one (glmLoadOBJ's rules).
inline void checkModel(const GlmModel* model, const char* fuzzer, bool texcoordsInRange) {
    // The vertex array must exist even when the count is zero; the other arrays may be null while
    // their counts are.
    if (model->vertices == nullptr) broken(fuzzer, "vertices missing", 0, 0);
    if (model->numtriangles > 0 && model->triangles == nullptr) broken(fuzzer, "triangles missing", 0, 0);
    if (model->numnormals > 0 && model->normals == nullptr) broken(fuzzer, "normals missing", 0, 0);
    if (model->numtexcoords > 0 && model->texcoords == nullptr) broken(fuzzer, "texcoords missing", 0, 0);
    for (uint32_t t = 0; t < model->numtriangles; ++t) {
        const GlmTriangle& triangle = model->triangles[t];
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = triangle.vindices[k];
            // Vertex, normal and texture coordinate indices count from 1: with 8 vertices, 1 to 8
            // pass, while 0 and 9 abort.
            if (v < 1 || v > model->numvertices) broken(fuzzer, "vertex index", t, v);
            const uint32_t n = triangle.nindices[k];
            // GLM_NO_INDEX marks a corner without a normal, so it is let through before the range
            // test.
            if (n != GLM_NO_INDEX && (n < 1 || n > model->numnormals)) broken(fuzzer, "normal index", t, n);
            const uint32_t c = triangle.tindices[k];
            if (texcoordsInRange && c != GLM_NO_INDEX && (c < 1 || c > model->numtexcoords)) {
                broken(fuzzer, "texture coordinate index", t, c);
            }
        }
        // Facet normals also count from 1, one per triangle in order: triangle 0 must name facet
        // 1.
        if (triangle.findex != t + 1) broken(fuzzer, "facet index", t, triangle.findex);
        // Without materials the index must be 0; the plain range test would refuse even that,
        // since 0 >= 0.
        if (model->nummaterials == 0 ? triangle.material != 0 : triangle.material >= model->nummaterials) {
            broken(fuzzer, "triangle material", t, triangle.material);
        }
    }
    if (model->numfacetnorms != model->numtriangles || model->facetnorms == nullptr) {
        broken(fuzzer, "facet normal count", model->numfacetnorms, model->numtriangles);
    }

    // One mark per triangle, set by the first group that lists it. Together with the sum in
    // grouped this proves that the groups split the triangles exactly: of 3 triangles, groups {0,
    // 2} and {1} pass, {0, 2} alone sums to 2 and fails, and {0, 2} with {2} fails at the second
    // mark.
    std::vector<unsigned char> owner(model->numtriangles, 0);
    uint64_t grouped = 0;
    uint32_t groups = 0;
    for (const GlmGroup* group = model->groups; group != nullptr; group = group->next) {
        // Stops at the first group beyond numgroups; a list that is too short is caught after the
        // loop.
        if (++groups > model->numgroups) broken(fuzzer, "group list longer than numgroups", groups, model->numgroups);
        if (group->name == nullptr) broken(fuzzer, "group without a name", groups, 0);
        // Comparing with later groups only is enough, as each pair is met once.
        for (const GlmGroup* other = group->next; other != nullptr; other = other->next) {
            if (std::strcmp(group->name, other->name) == 0) broken(fuzzer, "duplicate group name", groups, 0);
        }
        if (group->numtriangles > 0 && group->triangles == nullptr) broken(fuzzer, "group triangles missing", groups, 0);
        for (uint32_t i = 0; i < group->numtriangles; ++i) {
            const uint32_t t = group->triangles[i];
            if (t >= model->numtriangles) broken(fuzzer, "group entry", i, t);
            if (owner[t]++ != 0) broken(fuzzer, "triangle in two group entries", t, 0);
        }
        grouped += group->numtriangles;
        if (model->nummaterials == 0 ? group->material != 0 : group->material >= model->nummaterials) {
            broken(fuzzer, "group material", groups, group->material);
        }
    }
    if (groups != model->numgroups) broken(fuzzer, "numgroups", groups, model->numgroups);
    if (grouped != model->numtriangles) broken(fuzzer, "grouped triangles", grouped, model->numtriangles);

    if (model->nummaterials > 0) {
        if (model->materials == nullptr) broken(fuzzer, "materials missing", 0, 0);
        if (model->materials[0].name == nullptr || std::strcmp(model->materials[0].name, "default") != 0) {
            broken(fuzzer, "material 0 is not \"default\"", 0, 0);
        }
        for (uint32_t m = 0; m < model->nummaterials; ++m) {
            const GlmMaterial& material = model->materials[m];
            if (material.name == nullptr) broken(fuzzer, "material without a name", m, 0);
            // -1 means no texture. Other negative values are refused before the cast, which would
            // turn them into large unsigned numbers.
            if (material.map_diffuse != -1 &&
                (material.map_diffuse < 0 || static_cast<uint32_t>(material.map_diffuse) >= model->numtextures)) {
                broken(fuzzer, "map_diffuse", m, static_cast<unsigned long>(material.map_diffuse));
            }
        }
    }
    for (uint32_t i = 0; i < model->numtextures; ++i) {
        if (model->textures[i].name == nullptr) broken(fuzzer, "texture without a name", i, 0);
    }
}

// Everything a reading decides, as text, to compare two readings of one file.
inline std::string describe(const GlmModel* m) {
    std::string out;
    // %a writes the value in hexadecimal without rounding, so floats that differ in their last
    // bit, or 0 and -0, give different text.
    auto number = [&out](double value) {
        char text[32];
        std::snprintf(text, sizeof text, " %a", value);
        out += text;
    };
    out += std::to_string(m->numvertices) + " " + std::to_string(m->numnormals) + " " +
           std::to_string(m->numtexcoords) + " " + std::to_string(m->numtriangles) + " " +
           std::to_string(m->numgroups) + " " + std::to_string(m->nummaterials) + "\n";
    // Entry 0 is skipped because indices start at 1: two vertices occupy floats 3 to 8. Adding
    // size_t(1) widens the sum, so that a large 32-bit count does not wrap where size_t is 64
    // bits.
    for (size_t i = 3; i < 3 * (m->numvertices + size_t(1)); ++i) number(m->vertices[i]);
    for (size_t i = 3; m->normals != nullptr && i < 3 * (m->numnormals + size_t(1)); ++i) number(m->normals[i]);
    for (size_t i = 2; m->texcoords != nullptr && i < 2 * (m->numtexcoords + size_t(1)); ++i) number(m->texcoords[i]);
    for (uint32_t i = 0; i < m->numtriangles; ++i) {
        const GlmTriangle& t = m->triangles[i];
        for (int k = 0; k < 3; ++k) {
            out += " " + std::to_string(t.vindices[k]) + "/" + std::to_string(t.tindices[k]) + "/" +
                   std::to_string(t.nindices[k]);
        }
        out += " m" + std::to_string(t.material) + "\n";
    }
    // Groups and their triangles are written in stored order, so the same sets in another order
    // count as a difference.
    for (const GlmGroup* g = m->groups; g != nullptr; g = g->next) {
        out += std::string("[") + g->name + "] m" + std::to_string(g->material);
        for (uint32_t i = 0; i < g->numtriangles; ++i) out += " " + std::to_string(g->triangles[i]);
        out += "\n";
    }
    return out;
}

#endif  // FUZZ_MODEL_CHECK_H
