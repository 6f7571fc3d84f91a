// screenshot.h — saving the window as an image file.
#ifndef ENGINE_SCREENSHOT_H
#define ENGINE_SCREENSHOT_H

// The image format that a screenshot file name asks for by its extension
// (".png", ".jpg" or ".jpeg", ".bmp", ".tga", ".ppm", ".tif" or ".tiff", in any
// case), as a DevIL type; 0 when the extension names none of them.
unsigned screenshotFormat(const char* path);

// The extensions screenshotFormat accepts, for messages: ".png, .jpg, ...".
const char* screenshotExtensions();

// Writes the current read buffer's `width` x `height` pixels as RGB in the
// format that `path` names. A file that exists is replaced only once the new
// one is completely written (through a hidden temporary file beside it, named
// .shot-XXXXXX); on failure it is left as it was, and a message "Unable to
// save screenshot ..." saying why is printed. A symbolic link stays as it is:
// the file it leads to is replaced, or made; a link loop, or a link into a
// folder that does not exist, fails. A device or a FIFO gets the picture
// written to it, but a FIFO that no process reads is refused at once rather
// than waited on. Returns success.
bool saveWindowImage(const char* path, int width, int height);

#endif  // ENGINE_SCREENSHOT_H
