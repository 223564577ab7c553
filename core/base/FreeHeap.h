#pragma once
// Hands the heap's free pages back to the system. glibc returns only the top of the heap on
// its own; pages freed below blocks still in use stay resident until asked for.
void returnFreeHeap();

// For a process that runs for weeks: starts the program again in this process, at once, with
// glibc's per-thread caches of freed blocks switched off, and returns only when that is not
// needed or not possible. Each long-lived thread keeps up to seven freed blocks of every small
// size in its cache, out of reach of the other threads and of returnFreeHeap(); they fill up
// over thousands of alarms. glibc reads the switch only when a process starts. Must be called
// before anything else runs (no other thread, nothing that `argv` must not see again).
void restartWithoutThreadCaches(char** argv);
