/*
 * Turns labelled lines into result fields. The loop hands lines, or their "br" pieces, to the
 * single-line reader, which runs the standard value rule of each search word the text starts with.
 * One continuation flag is shared by all calls for a mail, so a message can run on over pieces and
 * lines alike.
 */
#include "LabelLines.h"

#include "log/Logger.h"
#include "text/TextKit.h"

#include <QRegularExpression>

namespace LabelLines {

bool readLine(MailContext& c, const LabelStyle& style, const QString& line, bool& continuation)
{
    const QString matched = style.trimmedMatch ? TextKit::trim(line) : line;
    bool labelled = false;
    for (const int w : c.wordsStarting(matched)) {
        const auto& sc = c.searchWords[std::size_t(w)];
        labelled = true;
        // The line already counts as labelled here, so an ignored coordinate line is not taken for
        // the continuation of a message.
        if (!style.readsCoordinates
            && (sc->type == SearchCode::scLat || sc->type == SearchCode::scLong || sc->type == SearchCode::scKoords))
            continue;
        ValueRules::applyStandard(c, *sc, line, ValueRules::withoutCode(line, sc->code), style.coords);
        if (sc->type == SearchCode::scNACHRICHT)
            continuation = true;
        else if (sc->type >= SearchCode::scSTICHWORT && sc->type <= SearchCode::scKoords)
            continuation = false;
    }
    // Only text that no word claimed is added. The flag stays set, so a message can run over
    // several lines until another known label clears it.
    if (style.messageContinuation && continuation && !labelled)
        ValueRules::appendText(c.r.mMessage, line, c.separator);
    return labelled;
}

void read(MailContext& c, const LabelStyle& style)
{
    if (style.brPieces)
        c.log->fine(QStringLiteral("mILST3 lines: ") + QString::number(c.lines.size()));
    if (c.allEmails) {
        c.r.alert = true;
        c.log->fine(QStringLiteral("AllEmails = true => alert = true!"));
    }
    static thread_local const QRegularExpression br(QStringLiteral("<br>"));
    bool continuation = false;
    for (const QString& line : std::as_const(c.lines)) {
        if (line.isEmpty() && !style.emptyLinesTried) {
            c.log->fine(style.brPieces ? QStringLiteral("line1 empty") : QStringLiteral("line empty"));
            continue;
        }
        c.log->finest(line);
        if (!style.brPieces) {
            readLine(c, style, line, continuation);
            continue;
        }
        QString joined = line;
        // One pass over three breaks in a row still leaves two, so an empty piece can remain; the
        // loop below skips it.
        joined.replace(QStringLiteral("<br><br>"), QStringLiteral("<br>"));
        for (const QString& piece : TextKit::split(joined, br)) {
            if (piece.isEmpty()) {
                c.log->finest(QStringLiteral("line empty"));
                continue;
            }
            c.log->finest(piece);
            readLine(c, style, piece, continuation);
        }
    }
}

} // namespace LabelLines
