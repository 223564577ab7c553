#pragma once
// Hands the heap's free pages back to the system. glibc returns only the top of the heap on
// its own; pages freed below blocks still in use stay resident until asked for.
void returnFreeHeap();
