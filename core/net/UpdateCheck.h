#pragma once
// Asks the alarm service for the newest program version and keeps it in Core::servVersion,
// which the window compares with its own. Start-up runs it on a thread of its own; the
// information tab's button runs it in place.
#include <QString>

#include <thread>

class UpdateCheck {
public:
    UpdateCheck() = default;

    // One check; returns nothing and throws nothing. "End UpdateCheck" is always its last line.
    void run();

    // Runs a new check on a thread of its own.
    static std::thread start();
};
