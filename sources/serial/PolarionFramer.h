#pragma once
// Polarion Box: after a header of chunks starting CR, LF, CR, LF the rest of that line is
// skipped; the message is what follows, up to a chunk starting with LF once one starting with
// CR has come. Only message chunks are kept, decoded as ISO 8859-1.
#include "serial/SerialFramer.h"

class PolarionFramer : public SerialFramer {
public:
    PolarionFramer() : SerialFramer(false) {}
    FramerActions start() override { return {}; }
    FramerActions finish() override { return {}; }

protected:
    void handle(const QByteArray& chunk, FramerActions& out) override;

private:
    enum class Phase { Header, Skip, Message };
    Phase m_phase = Phase::Header;
    bool m_one = false;
    bool m_two = false;
    bool m_secondCr = false;
    bool m_lineCr = false;
    bool m_endCr = false;
};
