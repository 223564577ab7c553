#pragma once
// What the help tests share: the shipped help pages in a station folder, and the message box a
// help button opened, as the user sees it.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

namespace HelpKit {

inline const QString tabMain = QStringLiteral(" Haupteinstellungen ");
inline const QString tabMail = QStringLiteral(" E-Mailauswertung ");
inline const QString tabPort = QStringLiteral(" Schnittstelle ");
inline const QString tabPrint = QStringLiteral(" Drucker ");

// Stands in for the desktop's browser (QDesktopServices::setUrlHandler(scheme, this, "open")).
// A test that uses it includes "moc_HelpKit.cpp".
class Browser : public QObject {
    Q_OBJECT
public:
    QStringList opened;
    Q_INVOKABLE void open(const QUrl& url) { opened << url.toString(); }
};

// Copies the pages of doku/ into <dir>/doku, as the installation lays them out.
inline void copyPages(const QString& dir)
{
    const QString target = dir + QStringLiteral("/doku");
    ASSERT_TRUE(QDir().mkpath(target));
    const QDir shipped(TestSupport::sourceDir() + QStringLiteral("/doku"));
    const QStringList names = shipped.entryList({QStringLiteral("*.html")}, QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QFile::remove(target + QLatin1Char('/') + name);
        ASSERT_TRUE(QFile::copy(shipped.filePath(name), target + QLatin1Char('/') + name)) << name.toStdString();
    }
}

struct SeenBox {
    bool shown = false;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool okButton = false;
    bool hasParent = false;
};

inline SeenBox read(QMessageBox* box)
{
    SeenBox seen;
    seen.shown = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.format = box->textFormat();
    seen.icon = box->icon();
    seen.buttons = int(box->buttons().size());
    seen.okButton = box->button(QMessageBox::Ok) != nullptr;
    seen.hasParent = box->parentWidget() != nullptr;
    return seen;
}

// The box as every help box and help page must show it: information icon, one OK button, no
// parent (centred on the screen), rich text only for a text that begins with "<html>".
inline void expectHelpBox(const SeenBox& seen, const std::string& where)
{
    EXPECT_EQ(seen.icon, QMessageBox::Information) << where;
    EXPECT_EQ(seen.buttons, 1) << where;
    EXPECT_TRUE(seen.okButton) << where;
    EXPECT_FALSE(seen.hasParent) << where;
    EXPECT_EQ(seen.format, seen.text.startsWith(QLatin1String("<html>")) ? Qt::RichText : Qt::PlainText) << where;
}

inline void saveScreenshot(QWidget* w, const QString& name)
{
    const QString dir = TestSupport::binaryDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + name)) << name.toStdString();
}

} // namespace HelpKit
