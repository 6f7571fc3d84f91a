// console.h — the wait after a start-up failure, so that its message can be
// read before a console window closes. Includes nothing of the demo.
#ifndef STATE_CONSOLE_H
#define STATE_CONSOLE_H

// Waits for Enter when standard input is a terminal; returns at once
// otherwise (scripts, CI).
void consolePause();

#endif  // STATE_CONSOLE_H
