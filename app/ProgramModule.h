#pragma once
// The window, the sources and printing live in modules beside the program, so that a
// command-line alarm maps none of their libraries: "tessaline-window.so" (the window and the
// serial port), loaded by a start that goes on to the window or prints a dispatch sheet;
// "tessaline-mail.so" (the mailbox service and the folder watcher with the mail libraries),
// loaded by the window when it first starts one of them; "tessaline-print.so" (printing with
// CUPS), loaded by the window module once the station prints; and "tessaline-mime.so"
// (the MIME parser with GMime), loaded by the mail module when it parses its first mail. All
// take core from the program (one copy of the settings, lists and hooks per process).
#include <string>

namespace ProgramModule {

constexpr const char* windowFile = "tessaline-window.so";
constexpr const char* mailFile = "tessaline-mail.so";
constexpr const char* printFile = "tessaline-print.so";
constexpr const char* mimeFile = "tessaline-mime.so";

// Installs the hooks through which core's start-up asks for the window module: the toolkit's
// application object (a start that goes on to the window) and the command-line application
// (only when the dispatch sheet is printed).
void installLoaders();

// Loads the window module once and lets it install its hooks.
void loadWindow();

// The function `entry` of the module `file`, loaded on first use. A module that cannot be
// loaded, or lacks the function, is logged and ends the process with status 1: the station
// must not run without a part it was set up with.
void* entry(const char* file, const char* entry);

// A module's absolute path: beside the program's own file, never from the working directory
// or the environment. Empty when the program's file cannot be found.
std::string path(const char* file);

} // namespace ProgramModule
