// file_output.cpp — the shared number format and whole-file writing of the
// storage-room generator.
#include "file_output.h"

#include <cstdio>

namespace storage_room {

std::string number(double value) {
    char text[32];
    // Four decimals put a point before the zeros stripped below, so 100 ends as 100, not 1.
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative such as -0.00001 prints as -0.0000 and strips to -0.
    if (s == "-0") s = "0";
    return s;
}

bool cannotWrite(const std::string& path) {
    std::fprintf(stderr, "generate_storage_room: cannot write \"%s\"\n", path.c_str());
    return false;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return cannotWrite(path);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands left of && so it runs even after a short write; its flush can fail too.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) return cannotWrite(path);
    return true;
}

}  // namespace storage_room
