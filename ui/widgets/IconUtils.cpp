/*
 * Builds a resource path from category, name and size and loads the GIF there as an icon; each
 * failed check returns a null icon.
 */
#include "widgets/IconUtils.h"

#include <QFile>
#include <QPixmap>

IconUtils& IconUtils::iconUtils()
{
    static IconUtils shared;
    return shared;
}

QIcon IconUtils::getGeneralIcon(const QString& name, int size)
{
    return iconUtils().getIcon(QStringLiteral("general"), name, size);
}

// For example, "general", "Edit" and 16 give ":/toolbarButtonGraphics/general/Edit16.gif".
QString IconUtils::resourcePath(const QString& category, const QString& name, int size)
{
    return QStringLiteral(":/toolbarButtonGraphics/") + category + QLatin1Char('/') + name
        + QString::number(size) + QStringLiteral(".gif");
}

QIcon IconUtils::getIcon(const QString& category, const QString& name, int size) const
{
    if (size != 16 && size != 24)
        return {};
    const QString path = resourcePath(category, name, size);
    if (!QFile::exists(path))
        return {};
    QPixmap pixmap(path);
    // The resource exists but could not be decoded as an image.
    if (pixmap.isNull())
        return {};
    return QIcon(pixmap);
}
