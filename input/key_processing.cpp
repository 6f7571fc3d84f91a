#include "input/key_processing.h"

void processKeys() {}
