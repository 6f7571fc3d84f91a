// file_output.cpp — the shared number format, whole-file writing and program
// name of the scene generators.
#include "file_output.h"

#include <cstdio>

namespace scene_kit {
namespace {

// A function-local static is built on first call, so a message printed before setProgramName runs
// still gets this fallback name.
std::string& nameStore() {
    static std::string name = "scene generator";
    return name;
}

}  // namespace

void setProgramName(const std::string& name) { nameStore() = name; }
const std::string& programName() { return nameStore(); }

// Prints four decimals, then strips zeros from the right: 2.5 goes "2.5000" to "2.5". The strip
// stops at the point, so 100 goes "100.0000", "100.", "100" and keeps its own zeros.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative such as -0.00001 prints as "-0.0000" and shrinks to "-0"; left so, it would
    // not share an index with 0.
    if (s == "-0") s = "0";
    return s;
}

bool cannotWrite(const std::string& path) {
    std::fprintf(stderr, "%s: cannot write \"%s\"\n", programName().c_str(), path.c_str());
    return false;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return cannotWrite(path);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail only when flushed here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) return cannotWrite(path);
    return true;
}

}  // namespace scene_kit
