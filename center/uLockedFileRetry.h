// A configuration file that another program keeps locked is read again once it lets the lock go:
// the lock is looked at on a timer of its own (a few times a second, for a bounded time), and then
// the read is asked for. No thread waits on the lock meanwhile, and the center runs on.
#pragma once

#include <functional>
#include <string>

// readAgain runs on the timer's thread and answers whether the read was asked for (false: it is
// asked again at the next look, e.g. before the center's window exists). A second request for the
// same file replaces the first. Looked at for up to lookForMs.
void ReadAgainWhenUnlocked(const std::string& path, std::function<bool()> readAgain,
                           unsigned lookForMs = 10 * 60 * 1000);
// Ends every such wait (the center's end).
void StopLockedFileRetries();
