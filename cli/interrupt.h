// Signals that ask the program to stop (Ctrl-C, a closed terminal, a closed
// pipe, kill and the rest whose default is to terminate) become a flag
// that long jobs poll, so that they stop cleanly and remove what they had
// half written. Blocking calls such as opening a FIFO are interrupted
// rather than restarted. Writes past a file-size limit fail with an error
// instead of killing the program.
#pragma once

void catchInterrupts();
bool interrupted();

// The exit status of a job stopped by a signal: 128 + the signal's number.
int interruptedExitStatus();
