// screenshot.cpp — saving the window as an image file in the format its name asks for.
#include <epoxy/gl.h>

#include "engine/screenshot.h"

#include <IL/il.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

// The folder part of a path, with its final '/'; empty for a bare name.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links in the last component of `path`, as writing through
// the link would, so that a link keeps pointing where it did and the file it
// leads to is replaced. Returns 0, or the errno of a link that cannot be read
// or of a loop.
int followLinks(std::string* path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(path->c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
        char link[PATH_MAX];
        const ssize_t length = readlink(path->c_str(), link, sizeof link);
        if (length < 0) return errno;
        if (length == 0 || static_cast<size_t>(length) == sizeof link) return ENAMETOOLONG;
        const std::string to(link, static_cast<size_t>(length));
        *path = to[0] == '/' ? to : folderOf(*path) + to;
    }
    return ELOOP;
}

// Where the image is written before it takes the name it was asked for: a new
// file beside the target, so that the rename that puts it in place stays on
// one file system. Its name is short, so that a target name as long as the
// system allows still leaves room for it. Devices and pipes cannot be
// replaced by renaming: the image is made in memory and then copied to them
// (DevIL measures what it wrote by the stream's position, which a pipe has
// not).
struct Destination {
    std::string path;      // the file replaced: the name asked for, links followed
    std::string written;   // the file actually written
    std::string problem;   // why open failed, when no errno says it
    FILE* file = nullptr;
    bool replaces = false;  // written is a temporary name renamed to path at the end
    int stream = -1;        // the device or pipe that file is copied to at the end
    int writeError = 0;     // errno of a write that failed while DevIL wrote

    // Returns 0, or the errno of the failure (-1 with `problem` set).
    int open(const char* target) {
        path = target;
        if (const int error = followLinks(&path)) return error;
        struct stat info;
        const bool exists = stat(path.c_str(), &info) == 0;
        if (exists) {
            if (S_ISDIR(info.st_mode)) return EISDIR;
            if (!S_ISREG(info.st_mode)) return openStream(info);
            // Renaming over a file that may not be written would get round
            // its permissions; it stays as it is, as it would if opened.
            if (access(path.c_str(), W_OK) != 0) return errno;
        } else if (errno != ENOENT) {
            return errno;
        }
        written = folderOf(path) + ".shot-XXXXXX";
        const int fd = mkstemp(written.data());
        if (fd < 0) return errno;
        replaces = true;
        // mkstemp creates the file private; a screenshot gets the mode of the
        // file it replaces, or the usual mode of a new file.
        mode_t mode = exists ? info.st_mode & 07777 : 0;
        if (!exists) {
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        fchmod(fd, mode);
        return attach(fd);
    }

    // A device or a pipe, opened without waiting: a FIFO that no process
    // reads would otherwise hold the demo for ever.
    int openStream(const struct stat& info) {
        written = path;
        stream = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (stream < 0) {
            if (errno == ENXIO && S_ISFIFO(info.st_mode)) {
                problem = "it is a FIFO (named pipe) that no process reads";
                return -1;
            }
            return errno;
        }
        // Once open, writes wait for a slow reader as writes to a pipe do.
        fcntl(stream, F_SETFL, fcntl(stream, F_GETFL) & ~O_NONBLOCK);
        const int memory = memfd_create("screenshot", MFD_CLOEXEC);
        if (memory < 0) {
            const int error = errno;
            close(stream);
            return error;
        }
        return attach(memory);
    }

    int attach(int fd) {
        file = fdopen(fd, "w+b");
        if (file != nullptr) return 0;
        const int error = errno;
        close(fd);
        if (replaces) unlink(written.c_str());
        if (stream >= 0) close(stream);
        return error;
    }

    // Copies what the memory file holds to the stream; 0 or the errno of the
    // failed read or write.
    int copyToStream() {
        if (lseek(fileno(file), 0, SEEK_SET) != 0) return errno;
        // A reader that goes away makes the write fail with EPIPE instead of
        // ending the demo by the signal.
        struct sigaction ignore = {};
        struct sigaction saved = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &saved);
        int error = 0;
        char buffer[65536];
        for (bool more = true; more && error == 0;) {
            const ssize_t got = read(fileno(file), buffer, sizeof buffer);
            if (got < 0) {
                if (errno != EINTR) error = errno;
                continue;
            }
            more = got > 0;
            for (ssize_t done = 0; done < got && error == 0;) {
                const ssize_t put = write(stream, buffer + done, static_cast<size_t>(got - done));
                if (put >= 0) done += put;
                else if (errno != EINTR) error = errno;
            }
        }
        sigaction(SIGPIPE, &saved, nullptr);
        return error;
    }

    // Closes the file; the temporary file takes the target's name (or the
    // image goes to the stream) when all went well, and is removed otherwise.
    // Returns 0 on success, the errno of the first failed write, flush, close
    // or rename, or -1 when only DevIL's encoding failed.
    int finish(bool encoded) {
        int error = writeError;
        if ((std::fflush(file) != 0 || std::ferror(file)) && error == 0) error = errno != 0 ? errno : EIO;
        if (error == 0 && encoded && stream >= 0) error = copyToStream();
        if (std::fclose(file) != 0 && error == 0) error = errno;
        if (error == 0 && !encoded) error = -1;
        if (stream >= 0) {
            if (close(stream) != 0 && error == 0) error = errno;
            return error;
        }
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
    if (const int error = destination.open(path)) {
        ilDeleteImages(1, &image);
        std::string why = error > 0 ? std::strerror(error) : destination.problem;
        // The name given is a link: say where it leads, which is what failed.
        if (error != ELOOP && destination.path != path) why += " (it links to \"" + destination.path + "\")";
        complain(path, why.c_str());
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
