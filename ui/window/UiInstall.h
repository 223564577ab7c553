#pragma once
// Installs the window's side of every hook core calls (core/hooks/UiHooks.h): the application
// object, the window's build, message boxes, the last-alarm label, event lines and the captions
// other threads change. Called by every program build before Core::main.
namespace UiInstall {
void install();
}
