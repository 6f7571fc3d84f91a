#include "engine/options.h"

DemoOptions options = {};
void parseDemoOptions(int, char**) {}
void beginSection(FrameSection) {}
void endSection(FrameSection) {}
