#pragma once
// Oelmann pager: a message ends at a chunk starting with ETX; chunks starting with "<", CR or
// LF are dropped.
#include "serial/SerialFramer.h"

class OelmannFramer : public SerialFramer {
public:
    explicit OelmannFramer(bool devPrint) : SerialFramer(devPrint) {}
    FramerActions start() override;
    FramerActions finish() override;

protected:
    void handle(const QByteArray& chunk, FramerActions& out) override;
};
