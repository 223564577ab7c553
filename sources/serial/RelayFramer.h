#pragma once
// Binary relay: carries no text. A chunk that is exactly "1" means the contact closed.
#include "serial/SerialFramer.h"

class RelayFramer : public SerialFramer {
public:
    RelayFramer() : SerialFramer(false) {}
    FramerActions start() override;
    FramerActions finish() override;

protected:
    void handle(const QByteArray& chunk, FramerActions& out) override;
};
