/*
 * Runs one mail text through the layout chosen by the model number and adds the values found to
 * the caller's result; the whole-text search can also be run alone, with exceptions turned into
 * log lines.
 */
#include "EmailReceive.h"

#include "MailContext.h"
#include "MailLayouts.h"
#include "ValueRules.h"

#include "log/Logger.h"

#include <exception>

void EmailReceive::parser(const QString& text, EmailResult& result)
{
    MailLayouts::guarded(text, result, [&](MailContext& c) {
        c.log->finest(QString::number(c.model) + QStringLiteral(" parser started: ") + text);
        if (const MailLayout* layout = MailLayouts::find(c.model)) {
            c.lines = MailLayouts::splitLines(text, layout->lines);
            // An early end leaves only this lambda, so it skips both the whole-text search and the
            // utm step.
            if (layout->read(c) == LayoutEnd::Early)
                return;
            if (layout->wholeTextSearch)
                ValueRules::wholeTextSearch(c);
        } else {
            c.log->warning(QStringLiteral("Konnte E-Mail nicht Auswerten, da Auswertungsmodell unbekannt: ")
                           + QString::number(c.model));
        }
        // Reached for an unknown model too, after the warning.
        ValueRules::utmStep(c);
    });
}

void EmailReceive::searchAllover(const QString& text, EmailResult& result)
{
    try {
        MailContext c(text, result);
        ValueRules::wholeTextSearch(c);
    } catch (const std::exception& e) {
        MailLayouts::logFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        MailLayouts::logFailure(QStringLiteral("unbekannter Fehler"));
    }
}
