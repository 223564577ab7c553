#include "EmailReceive.h"

#include "MailContext.h"
#include "MailLayouts.h"
#include "ValueRules.h"

#include "log/Logger.h"

#include <exception>

namespace {

void failed(const QString& description)
{
    Core::logger()->fine(QStringLiteral("Parser ") + description);
    Core::logger()->warning(QStringLiteral("Parser:") + description);
}

} // namespace

void EmailReceive::parser(const QString& text, EmailResult& result)
{
    try {
        MailContext c(text, result);
        c.log->finest(QString::number(c.model) + QStringLiteral(" parser started: ") + text);
        if (const MailLayout* layout = MailLayouts::find(c.model)) {
            c.lines = MailLayouts::splitLines(text, layout->lines);
            if (layout->read(c) == LayoutEnd::Early)
                return;
            if (layout->wholeTextSearch)
                ValueRules::wholeTextSearch(c);
        } else {
            c.log->warning(QStringLiteral("Konnte E-Mail nicht Auswerten, da Auswertungsmodell unbekannt: ")
                           + QString::number(c.model));
        }
        ValueRules::utmStep(c);
    } catch (const ParseFailure& f) {
        failed(f.description());
    } catch (const std::exception& e) {
        failed(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        failed(QStringLiteral("unbekannter Fehler"));
    }
}

void EmailReceive::searchAllover(const QString& text, EmailResult& result)
{
    try {
        MailContext c(text, result);
        ValueRules::wholeTextSearch(c);
    } catch (const std::exception& e) {
        failed(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        failed(QStringLiteral("unbekannter Fehler"));
    }
}
