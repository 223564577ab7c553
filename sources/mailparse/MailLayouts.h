#pragma once
// The table of mail layouts: per model how the text is cut into lines, the function that reads
// it and whether the whole-text search follows. The UTM step follows every layout that runs to
// its end; one that ends early (a resource list, a closing line) returns LayoutEnd::Early and
// has already done what its end requires.
#include "MailContext.h"

#include <exception>

enum class LayoutEnd { Normal, Early };

struct MailLayout {
    enum class Lines {
        Whole,        // the text is read as it came (no line split)
        DropEmptyEnd, // "[\r\n]+" split, empty pieces at the end dropped
        KeepEmptyEnd, // the same, an empty last line kept
    };
    int model;
    Lines lines;
    LayoutEnd (*read)(MailContext& c);
    bool wholeTextSearch; // searchAllover after a normal end
};

namespace MailLayouts {
// Evaluates one mail text by the layout in `emailModell` and adds what it finds to `result`
// (it never clears it). Never throws: a failure is logged and ends the call with the values
// found up to then. Settings and code lists are read once, at the start.
void evaluate(const QString& text, EmailResult& result);
// The groups and vehicles whose codes occur anywhere in `text` (`suchModus` 1), unless the
// mail already named some.
void searchAllover(const QString& text, EmailResult& result);

// Cuts the text into lines as `layout` wants, reads it, then the whole-text search and the
// UTM step as its end requires; a null layout gets the unknown-model warning and the UTM step.
void run(MailContext& c, const MailLayout* layout);
// The layout of `model`; null for a model without one.
const MailLayout* find(int model);
// The lines of `text` as `how` cuts them.
QStringList splitLines(const QString& text, MailLayout::Lines how);
// Logs why an evaluation ended early.
void logFailure(const QString& description);

// Runs `read` on a fresh context for `text`; a failure of any kind is logged and ends the call.
template <class Read>
void guarded(const QString& text, EmailResult& result, Read read)
{
    try {
        MailContext c(text, result);
        read(c);
    } catch (const ParseFailure& f) {
        logFailure(f.description());
    } catch (const std::exception& e) {
        logFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        logFailure(QStringLiteral("unbekannter Fehler"));
    }
}
}
