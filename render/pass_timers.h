// pass_timers.h — wall-clock timing of the frame and of each pass, for the
// demo's --benchmark summary. Off until switched on; then each section waits
// for GL to finish its work before and after, so that its time is the GPU's
// work for it, not the time its calls took to queue.
#ifndef RENDER_PASS_TIMERS_H
#define RENDER_PASS_TIMERS_H

// The timed sections of a frame (the depth, lit and shadow passes are
// shadowFirstPass, shadowSecondPass and shadowThirdPass).
enum FrameSection { SECTION_FRAME = 0, SECTION_DEPTH_PASS, SECTION_LIT_PASS, SECTION_SHADOW_PASS, SECTION_COUNT };

// The name the summary gives a section: "frame", "depth pass", ...
const char* sectionName(FrameSection section);

// How much of the timing is kept: nothing (the start), the latest time of
// each section (for the information overlay), or every time for the summary.
enum class PassTiming { Off, Latest, Summary };
void setPassTiming(PassTiming timing);
PassTiming passTiming();

// A section's start and end; nothing is measured while timing is off.
void beginSection(FrameSection section);
void endSection(FrameSection section);

// The milliseconds of the section's latest timing; 0 when it was never timed.
double latestSectionMs(FrameSection section);
// The median milliseconds of a section so far; 0 when it was never timed.
double sectionMedianMs(FrameSection section);
// Forgets every time taken so far.
void clearPassTimes();

// Prints the frame count and, for the frame and each pass, the median and mean
// milliseconds (and frames per second for the frame); nothing when no frame was timed.
void printBenchmarkSummary();

#endif  // RENDER_PASS_TIMERS_H
