#pragma once
// Toolbar icons from the program's resources: ":/toolbarButtonGraphics/<category>/<name><size>.gif".
#include <QIcon>
#include <QString>

class IconUtils {
public:
    static IconUtils& iconUtils();

    // The icon of category "general"; a null icon when there is none.
    static QIcon getGeneralIcon(const QString& name, int size);
    // Null when the size is neither 16 nor 24 (nothing is looked up then) or the resource is missing.
    QIcon getIcon(const QString& category, const QString& name, int size) const;
    static QString resourcePath(const QString& category, const QString& name, int size);
};
