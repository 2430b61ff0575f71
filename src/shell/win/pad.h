// The game pad through XInput, loaded at run time (xinput1_4.dll, else xinput1_3.dll, else
// xinput9_1_0.dll; without any, or without a pad, nothing changes). Its buttons and stick
// give the keys' commands (shell/pad.h) while the window is in front. Window thread only.
#pragma once
#include <windows.h>

// Loads XInput and starts reading the slots on PAD_TIMER.
void pad_start(HWND hwnd);
// PAD_TIMER: reads the slots that are due and acts on what the pads give; true when a pad
// gave a command.
bool pad_tick(HWND hwnd);
// The window came to the front: a pad is read at once and often again.
void pad_front(HWND hwnd);
