// Starting the build script hidden with its output in build.log, following its progress
// on the window's timer, stopping it, and starting the game.
#pragma once

// Starts the build run of the script; on success the launcher is Building (timer 1 at
// 500 ms), otherwise Waiting for a disc with the failure text. Never repaints.
void start_build();
// Reads build.log and updates the step label g_bmsg and the percentage g_bpct.
void build_poll();
// One timer tick of the build phase: build_poll, then, when the build process has ended,
// Ready on success or the failure text. Never repaints; the timer handling does.
void build_tick();
// Starts the play run in a console of its own and destroys the window; on failure shows
// the failure text and repaints.
void do_play();
// Stops the running build with its whole process tree (the system's taskkill) and waits
// for the stop command, at most 5000 ms. Used when the window is closed during a build.
void stop_build();
