#pragma once
// Shared fixture of the dispatch-centre format tests: an evaluation as the pager-text path
// hands it over, and table rows that state what the send tail would send (keyword, text,
// address).
#include "AlertTestKit.h"

#include "alert/DmeFormats.h"

#include <functional>

namespace DmeTestKit {

using namespace AlertTestKit;

inline void positions(int pos1, int pos2)
{
    Core::spPos1.set(pos1);
    Core::spPos2.set(pos2);
}

// An evaluation of `text` as the pager-text path hands it to a format when nothing was found
// yet; the code lists as Core holds them now.
inline Evaluation handOver(const QString& text)
{
    Evaluation ev;
    ev.cleanString = text;
    ev.mMsg = ev.mAdress = ev.mFhzg = ev.mGruppe = ev.mType = QStringLiteral("");
    ev.type = Core::standardType.get();
    ev.alertCodes = Core::alertCodes.snapshot();
    ev.ricCodes = Core::ricCodes.snapshot();
    ev.gruppeCodes = Core::gruppeCodes.snapshot();
    ev.fahrzeugCodes = Core::fahrzeugCodes.snapshot();
    ev.adressCodes = Core::adressCodes.snapshot();
    return ev;
}

// A list keyword was found before the format ran.
inline void listKeyword(Evaluation& ev)
{
    ev.type = QStringLiteral("Feuer 2");
    ev.foundType = true;
}

// A RIC entry with this code matched (it also counts as a found keyword).
inline std::function<void(Evaluation&)> ric(const char* code)
{
    return [code](Evaluation& ev) {
        ev.ricCode = u(code);
        ev.foundRic = ev.foundType = true;
    };
}

// What the send tail takes from the evaluation.
struct Sent {
    const char* type;
    const char* text; // the message when one was cut out, else the (changed) whole text
    const char* adress;
};

inline QString sentText(const Evaluation& ev)
{
    return ev.msgPart ? ev.mMsg : ev.cleanString;
}

using Prep = std::function<void(Evaluation&)>;

struct Row {
    const char* name;
    Prep setup; // settings, lists (read after it) and the state before the format
    const char* text;
    Sent out;
    const char* logged = nullptr; // a log message the row must produce, at any level
};

class FormatTest : public AlertTest {
protected:
    // Runs `format` on the text of the row after its setup.
    Evaluation run(DmeFormats::Format format, const Prep& setup, const char* text)
    {
        resetEvaluation();
        Core::level.set(4);
        log().clear();
        Evaluation probe;
        if (setup)
            setup(probe); // settings and lists first, so the hand-over sees them
        Evaluation ev = handOver(u(text));
        if (setup)
            setup(ev);
        format(ev);
        return ev;
    }

    void table(DmeFormats::Format format, const Row* begin, const Row* end)
    {
        for (const Row* r = begin; r != end; ++r) {
            SCOPED_TRACE(r->name);
            const Evaluation ev = run(format, r->setup, r->text);
            EXPECT_EQ(ev.type, u(r->out.type));
            EXPECT_EQ(sentText(ev), u(r->out.text));
            EXPECT_EQ(ev.adress, u(r->out.adress));
            if (r->logged) {
                EXPECT_TRUE(log().messages().contains(u(r->logged))) << r->logged;
            }
        }
    }
    template <size_t N>
    void table(DmeFormats::Format format, const Row (&rows)[N])
    {
        table(format, rows, rows + N);
    }
};

} // namespace DmeTestKit
