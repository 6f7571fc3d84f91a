// key_processing.h — held keys become camera moves and turns, once per idle callback.
#ifndef INPUT_KEY_PROCESSING_H
#define INPUT_KEY_PROCESSING_H

// Moves and turns the free camera by the held keys; Escape, held or pressed
// since the last call, ends the process with status 1.
void processKeys();

#endif  // INPUT_KEY_PROCESSING_H
