// Signals that ask the program to stop (Ctrl-C, a closed terminal, a closed
// pipe, kill and the rest whose default is to terminate) become a flag
// that long jobs poll, so that they stop cleanly and remove what they had
// half written. Blocking calls such as opening a FIFO are interrupted
// rather than restarted. Writes past a file-size limit fail with an error
// instead of killing the program.
//
// A signal ignored when the program started stays ignored, as `nohup` and
// a shell's background jobs ask. Once cleaned up, the program ends by the
// signal it caught, so that the shell that started it sees it interrupted
// (and a loop of renders stops at Ctrl-C) rather than an exit status.
#pragma once

void catchInterrupts();
bool interrupted();

// Ends the program by the signal caught, with its default action.
[[noreturn]] void endByCaughtSignal();
