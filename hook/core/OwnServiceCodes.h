// Service codes that the library sends only to windows of its own process (the window was
// attached, the extender is to close, apply the rule again, a drag step, ...: every code that
// support/Roads.h lists with the proof OwnNote). Windows does not separate two programs of one
// user at one integrity level: any of them can post a hooked window the service message with any
// code, and a code taken at its word would re-run a rule's "when the window appears" actions or
// take every title-bar button away. The goal is not a wall against such a program; it is that
// nothing it posts or sends runs anything. So the sender notes each message before it goes, and
// the receiver acts on a message only when it takes a note of its window, code and argument:
// nothing is there to guess, and one note lets exactly one message through.
#pragma once

#include <windows.h>

#include <cstdint>

namespace hook {

// Notes one message of the code and argument to the window before the library sends it; the
// note's number (0 when there is no window).
uint64_t ExpectOwnServiceCode(HWND window, WPARAM code, LPARAM argument);
// Whether a note of the window, code and argument was there; the oldest such note is used up.
bool TakeOwnServiceCode(HWND window, WPARAM code, LPARAM argument);
// Drops that note if no message used it (a send that reached nobody); a note made since for the
// same message (a receiver that sends it again later) stays.
void WithdrawOwnServiceCode(uint64_t note);

// The service message with a note: posted, sent without a wait, and sent.
BOOL PostOwnServiceCode(HWND window, WPARAM code, LPARAM argument);
BOOL SendNotifyOwnServiceCode(HWND window, WPARAM code, LPARAM argument);
LRESULT SendOwnServiceCode(HWND window, WPARAM code, LPARAM argument);

}  // namespace hook
