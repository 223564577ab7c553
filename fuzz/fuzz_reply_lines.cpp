// Fuzzes the reply-line parser the sender judges the alarm service's reply by: any body splits
// into the lines a plain model gives (CR LF, CR and LF end a line; a last line without an end
// counts; nothing is left over or lost).
#include "FuzzKit.h"

#include "text/TextKit.h"

#include <QStringList>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzKit::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = TextKit::splitReplyLines(body);

    QString model = QString::fromUtf8(body);
    model.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    model.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList want = model.split(QLatin1Char('\n'));
    if (model.isEmpty() || model.endsWith(QLatin1Char('\n')))
        want.removeLast();
    if (lines != want)
        FuzzKit::fail();
    return 0;
}
