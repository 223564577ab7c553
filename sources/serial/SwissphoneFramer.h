#pragma once
// Swissphone BOSS: a message ends at a chunk starting with NUL that follows chunks starting with
// CR and then LF; everything else, the CR and LF included, is part of the message.
#include "serial/SerialFramer.h"

class SwissphoneFramer : public SerialFramer {
public:
    explicit SwissphoneFramer(bool devPrint) : SerialFramer(devPrint), m_devPrint(devPrint) {}
    FramerActions start() override;
    FramerActions finish() override;

protected:
    void handle(const QByteArray& chunk, FramerActions& out) override;

private:
    bool m_devPrint;
    bool m_one = false; // CR seen
    bool m_two = false; // LF seen after it
};
