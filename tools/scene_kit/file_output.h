// file_output.h — what every file of the scene generators is written with:
// the number format of the OBJ, MTL and path files, writing a file whole
// with one message on failure, and the program name those messages start with.
#pragma once

#include <string>

namespace scene_kit {

// The generator's name, as its messages and the files' comments give it;
// set once by main before anything is built or written.
void setProgramName(const std::string& name);
const std::string& programName();

// Formats a coordinate with at most four decimals and no trailing zeros, so
// equal values always give equal text (which the OBJ index sharing relies on).
std::string number(double value);

// Writes `bytes` as the whole file at `path`; false, after a message on
// stderr, when the file cannot be written completely.
bool writeFile(const std::string& path, const std::string& bytes);

// Prints the generator's message for a file that could not be written and
// returns false, for writers that do not go through writeFile.
bool cannotWrite(const std::string& path);

}  // namespace scene_kit
