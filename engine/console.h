// console.h — the wait after a start-up failure, so that its message can be
// read before a console window closes. Includes nothing of the demo.
#ifndef ENGINE_CONSOLE_H
#define ENGINE_CONSOLE_H

// Waits for Enter when standard input is a terminal; returns at once
// otherwise (scripts, CI).
void consolePause();

#endif  // ENGINE_CONSOLE_H
