// fuzz_files.h — the files the OBJ fuzz targets write for each input in
// their private directory, and the library name an input's OBJ text names.
#ifndef FUZZ_FUZZ_FILES_H
#define FUZZ_FUZZ_FILES_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_files {

// Writes the file whole; a harness that cannot write its own files stops.
inline void writeFile(const std::string& path, const std::string& contents) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
}

// The lowest free descriptor moves up when a run leaves a file open.
inline int lowestFreeDescriptor() {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) close(fd);
    return fd;
}

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The library name as the classic reader takes it from the first mtllib
// line: the second word of the rest of the line if there are two, else the
// first. Empty unless it is a plain file name inside the private directory
// (other than m.obj), and, with refuseBackslash, holds no backslash (which
// the lenient rules may read as joining the next line).
inline std::string mtllibName(const std::string& obj, bool refuseBackslash) {
    size_t at = 0;
    while (at < obj.size()) {
        size_t end = obj.find('\n', at);
        if (end == std::string::npos) end = obj.size();
        size_t p = at;
        while (p < end && isBlank(obj[p])) ++p;
        if (obj.compare(p, 6, "mtllib") == 0) {
            while (p < end && !isBlank(obj[p])) ++p;
            std::vector<std::string> words;
            while (p < end) {
                while (p < end && isBlank(obj[p])) ++p;
                const size_t start = p;
                while (p < end && !isBlank(obj[p])) ++p;
                if (p > start) words.push_back(obj.substr(start, p - start));
            }
            if (words.empty()) return "";
            const std::string name = words.size() >= 2 ? words[1] : words[0];
            if (name == "." || name == ".." || name == "m.obj" || name.size() > 200 ||
                name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
                (refuseBackslash && name.find('\\') != std::string::npos)) {
                return "";
            }
            return name;
        }
        at = end + 1;
    }
    return "";
}

// One input's files in the private directory `dir`, removed again with it:
// the OBJ text up to the separator "\n#mtl\n" as m.obj, and the text after
// it, when there is one, as m.mtl and under the first mtllib line's plain
// file name (mtllibName). Without a separator no library file exists. An
// OBJ text holding ".." gets no files (usable() is false): a relative library
// name could climb out of the directory to endless or blocking files
// (/dev/zero, a FIFO), which are the caller's business, not the reader's.
class InputFiles {
public:
    InputFiles(const std::string& dir, const uint8_t* data, size_t size, bool refuseBackslash) {
        static const char separator[] = "\n#mtl\n";
        const std::string input(reinterpret_cast<const char*>(data), size);
        const size_t cut = input.find(separator, 0, sizeof separator - 1);
        obj_ = input.substr(0, cut);
        if (obj_.find("..") != std::string::npos) return;
        objPath_ = dir + "/m.obj";
        writeFile(objPath_, obj_);
        if (cut == std::string::npos) return;
        const std::string mtl = input.substr(cut + sizeof separator - 1);
        mtlPath_ = dir + "/m.mtl";
        writeFile(mtlPath_, mtl);
        const std::string name = mtllibName(obj_, refuseBackslash);
        if (!name.empty() && name != "m.mtl") {
            namedPath_ = dir + "/" + name;
            writeFile(namedPath_, mtl);
        }
    }
    InputFiles(const InputFiles&) = delete;
    InputFiles& operator=(const InputFiles&) = delete;
    ~InputFiles() {
        for (const std::string* path : {&objPath_, &mtlPath_, &namedPath_}) {
            if (!path->empty()) unlink(path->c_str());
        }
    }

    bool usable() const { return !objPath_.empty(); }
    const std::string& obj() const { return obj_; }          // the OBJ text
    const std::string& objPath() const { return objPath_; }  // m.obj

private:
    std::string obj_;
    std::string objPath_, mtlPath_, namedPath_;
};

}  // namespace fuzz_files

#endif  // FUZZ_FUZZ_FILES_H
