#pragma once
// The window, the sources and printing live in one module beside the program
// ("tessaline-window.so"), so that a command-line alarm maps none of their libraries. The module
// takes core from the program (one copy of the settings, lists and hooks per process) and is
// loaded the first time a start needs it.
#include <string>

namespace WindowModule {

// Installs the hooks through which core's start-up asks for the module: the toolkit's
// application object (a start that goes on to the window) and the command-line application
// (only when the dispatch sheet is printed).
void installLoaders();

// Loads the module once and lets it install its hooks. A module that cannot be loaded is
// logged and ends the process with status 1: the station must not run without its window.
void load();

// The module's absolute path: beside the program's own file, never from the working
// directory or the environment. Empty when the program's file cannot be found.
std::string path();

} // namespace WindowModule
