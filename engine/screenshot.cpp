// screenshot.cpp — saving the window as an image file in the format its name asks for.
#include <epoxy/gl.h>

#include "engine/screenshot.h"

#include <IL/il.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct Format {
    const char* extension;
    ILenum type;
};

// Formats DevIL writes from 8-bit RGB.
const Format FORMATS[] = {
    {".png", IL_PNG}, {".jpg", IL_JPG}, {".jpeg", IL_JPG}, {".bmp", IL_BMP},
    {".tga", IL_TGA}, {".ppm", IL_PNM}, {".tif", IL_TIF},  {".tiff", IL_TIF},
};

void complain(const char* path, const char* why) { std::printf("Unable to save screenshot \"%s\": %s\n", path, why); }

// Where the image is written before it takes the name it was asked for: a new
// file beside the target, so that the rename that puts it in place stays on
// one file system. Devices and pipes cannot be replaced by renaming; they are
// written to directly (the errors are still caught).
struct Destination {
    std::string path;      // the name asked for
    std::string written;   // the file actually written
    FILE* file = nullptr;
    bool replaces = false;  // written is a temporary name renamed to path at the end
    int writeError = 0;     // errno of a write that failed while DevIL wrote

    bool open(const char* target) {
        path = target;
        // A link keeps pointing where it did: the file it names is replaced.
        struct stat link;
        if (lstat(target, &link) == 0 && S_ISLNK(link.st_mode)) {
            if (char* resolved = realpath(target, nullptr)) {
                path = resolved;
                std::free(resolved);
            }
        }
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            written = path;
            file = std::fopen(path.c_str(), "wb");
            return file != nullptr;
        }
        written = path + ".XXXXXX";
        const int fd = mkstemp(written.data());
        if (fd < 0) return false;
        // mkstemp creates the file private; a screenshot gets the usual mode.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        replaces = true;
        file = fdopen(fd, "wb");
        if (file == nullptr) {
            close(fd);
            unlink(written.c_str());
        }
        return file != nullptr;
    }

    // Closes the file; the temporary file takes the target's name when all
    // went well, and is removed otherwise. Returns 0 on success, the errno of
    // the first failed write, flush, close or rename, or -1 when only DevIL's
    // encoding failed.
    int finish(bool encoded) {
        int error = writeError;
        if ((std::fflush(file) != 0 || std::ferror(file)) && error == 0) error = errno != 0 ? errno : EIO;
        if (std::fclose(file) != 0 && error == 0) error = errno;
        if (error == 0 && !encoded) error = -1;
        if (!replaces) return error;
        if (error == 0 && std::rename(written.c_str(), path.c_str()) != 0) error = errno;
        if (error != 0) unlink(written.c_str());
        return error;
    }
};

}  // namespace

unsigned screenshotFormat(const char* path) {
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (dot == nullptr || (slash != nullptr && dot < slash)) return 0;
    for (const Format& format : FORMATS) {
        if (strcasecmp(dot, format.extension) == 0) return format.type;
    }
    return 0;
}

const char* screenshotExtensions() { return ".png, .jpg, .jpeg, .bmp, .tga, .ppm, .tif, .tiff"; }

bool saveWindowImage(const char* path, int width, int height) {
    const ILenum type = screenshotFormat(path);
    if (type == 0) {
        complain(path, "the name ends in none of the image extensions");
        return false;
    }
    if (width < 1 || height < 1) {
        complain(path, "the window is empty");
        return false;
    }
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // RGB only: after the accumulation return Mesa leaves alpha at 0, which
    // would make an RGBA picture fully transparent.
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

    ilInit();
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    bool encoded = ilTexImage(static_cast<ILuint>(width), static_cast<ILuint>(height), 1, 3, IL_RGB,
                              IL_UNSIGNED_BYTE, pixels.data()) == IL_TRUE;
    // GL rows run bottom-up; marking the image so makes DevIL write it upright.
    if (encoded) ilRegisterOrigin(IL_ORIGIN_LOWER_LEFT);

    Destination destination;
    if (!destination.open(path)) {
        const int error = errno;
        ilDeleteImages(1, &image);
        complain(path, std::strerror(error));
        return false;
    }
    // DevIL writes through the stream. A write that fails inside it makes it
    // give up, and the stream's error says why; a full disk that the stream's
    // buffer hides from it shows only in the flush and close.
    if (encoded) {
        errno = 0;
        encoded = ilSaveF(type, destination.file) != 0;
        if (std::ferror(destination.file)) destination.writeError = errno != 0 ? errno : EIO;
    }
    ilDeleteImages(1, &image);
    const int error = destination.finish(encoded);
    if (error != 0) {
        complain(path, error > 0 ? std::strerror(error) : "DevIL could not encode the image");
        return false;
    }
    return true;
}
