#pragma once
// The window module's way to the printer: the print module (app/ProgramModule.h), with CUPS and
// the libraries it brings, loaded once a station prints. A station that has printing on gets it
// as its window starts; one that switches printing on gets it at the switch; until then the
// print hooks and the printer list load it when they are first used.
namespace PrintingModule {

// Installs the print hooks that load the module on their first call.
void installLoaders();

// Loads the module and lets it install its hooks, once. Safe from any thread.
void load();

// On the GUI thread, with the settings read: loads the module now when printing is on, and
// from then on when it is switched on.
void followSettings();

} // namespace PrintingModule
