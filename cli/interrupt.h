// Ctrl-C and termination requests become a flag that long jobs poll, so that
// they stop cleanly and remove what they had half written. Writes past a
// file-size limit fail with an error instead of killing the program.
#pragma once

void catchInterrupts();
bool interrupted();

// The exit status of a job stopped by a signal: 128 + the signal's number.
int interruptedExitStatus();
