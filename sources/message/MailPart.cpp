/*
 * Matches a part's type against an exact or wildcard pattern and describes non-text content by
 * type and size.
 */
#include "MailPart.h"

bool MailPart::isMimeType(const QString& pattern) const
{
    const QString p = pattern.toLower();
    if (p.endsWith(QLatin1String("/*")))
        return mimeType.startsWith(p.left(p.size() - 1));
    return mimeType == p;
}

QString MailPart::textForm() const
{
    if (kind == Kind::Multipart)
        return QStringLiteral("[") + mimeType + QStringLiteral(", ") + QString::number(parts.size())
               + QStringLiteral(" Teile]");
    return QStringLiteral("[") + mimeType + QStringLiteral(", ") + QString::number(data.size())
           + QStringLiteral(" Bytes]");
}
