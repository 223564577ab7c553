/*
 * Gives each editor test a temporary station folder, empty code lists and a shown main window, and
 * drives the editors through simulated clicks and keys. The lists, settings node, logger, message
 * box hook, main window pointer and working directory are process-wide, so SetUp points them at
 * the test's own objects and TearDown detaches them again. Message boxes and log lines flow into
 * one Events object, from which tests drain them. Results are checked both in the row widgets and
 * in the files on disk.
 */
#pragma once
// The code-list editors' fixture: a station folder as working directory with its own
// "settings.txt", a main window holding the six open buttons, message boxes and log lines
// recorded in order, and the list files read and written with the program's own stream classes.
#include "DialogKit.h"

#include "core/AlertTestKit.h" // PrintTo for texts, the service double
#include "core/ListPeerKit.h"

#include "base/Core.h"
#include "editors/AddDialog.h"
#include "editors/JButtonCodes.h"
#include "editors/ListEditor.h"
#include "editors/ListEditors.h"
#include "editors/RowsView.h"
#include "hooks/UiHooks.h"
#include "lists/ObjectStreamReader.h"
#include "lists/ObjectStreamWriter.h"
#include "log/Logger.h"
#include "prefs/FilePreferences.h"
#include "prefs/FilePreferencesFactory.h"
#include "widgets/Gui.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <mutex>

namespace EditorKit {

inline QString u(const char* s) { return QString::fromUtf8(s); }

// Message boxes and log lines in the order they happened.
class Events : public LogHandler {
public:
    // The "log " and "box " prefixes keep both kinds apart in the one list that preserves their
    // order.
    void publish(const LogRecord& r) override
    {
        std::lock_guard lock(m_mutex);
        m_lines << QStringLiteral("log ") + r.message;
    }
    void box(const QString& text)
    {
        std::lock_guard lock(m_mutex);
        m_lines << QStringLiteral("box ") + text;
    }
    // Hands over the lines and leaves the list empty, so the next call sees only what happened
    // since.
    QStringList take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_lines, {});
    }
    // Drains everything: log lines are dropped along with the boxes returned, and a second call in
    // a row gives an empty list. The lock is left to take(), since std::mutex cannot be locked
    // twice by one thread. For example, "box Hallo" comes back as "Hallo".
    QStringList boxes()
    {
        QStringList out;
        for (const QString& l : take())
            if (l.startsWith(QStringLiteral("box ")))
                out << l.mid(4);
        return out;
    }

private:
    std::mutex m_mutex;
    QStringList m_lines;
};

// T cannot be deduced through this alias, so callers spell it out, as in readList<TypeCode>(name).
template <class T>
using Vector = typename CodeList<T>::Vector;

using ListPeerKit::rec;

// The lists are static and outlive a test, so records left in them would show up in the next one.
inline void clearLists()
{
    Core::alertCodes.clear();
    Core::ricCodes.clear();
    Core::alertEmailCodes.clear();
    Core::fahrzeugCodes.clear();
    Core::gruppeCodes.clear();
    Core::adressCodes.clear();
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Saved before the change so that TearDown can leave the temporary folder before it is
        // removed.
        m_oldDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        m_store = std::make_unique<FilePreferencesFactory>(path(QStringLiteral("settings.txt")));
        SettingStore::setNode(m_store->userRoot()->node(QStringLiteral("/net/velmor")));
        events = std::make_shared<Events>();
        Core::logger()->setLevel(Level::All);
        Core::logger()->addHandler(events);
        // The lambda holds its own shared pointer to the events, so it does not depend on the
        // fixture's member staying set.
        UiHooks::messageBox.set([ev = events](const QString& text, const QString&) { ev->box(text); });
        clearLists();

        window = new QMainWindow;
        Gui::wnd = window;
        auto* central = new QWidget;
        auto* column = new QVBoxLayout(central);
        // The buttons join the layout of the central widget, so deleting the window deletes them
        // too.
        for (CodeListKind k : {CodeListKind::Keywords, CodeListKind::Ric, CodeListKind::EmailWords,
                               CodeListKind::Vehicles, CodeListKind::Groups, CodeListKind::Addresses})
            column->addWidget(ListEditors::openButton(k));
        window->setCentralWidget(central);
        window->show();
    }
    void TearDown() override
    {
        // The window goes first, while the hook, log handler and settings node it may use are
        // still in place.
        delete window;
        Gui::wnd = nullptr;
        UiHooks::messageBox.clear();
        Core::logger()->removeHandler(events);
        Core::logger()->setLevel(Level::Info);
        // The node belongs to m_store, which is destroyed after TearDown, so the program must let
        // go of it here.
        SettingStore::setNode(nullptr);
        clearLists();
        QDir::setCurrent(m_oldDir);
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // A missing file and an empty one both give an empty array; exists() tells them apart.
    QByteArray read(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool exists(const QString& name) const { return QFile::exists(path(name)); }
    void write(const QString& name, const QByteArray& data) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    template <class T>
    void writeList(const QString& name, const Vector<T>& records) const
    {
        write(name, ObjectStreamWriter::writeList<T>(records));
    }
    template <class T>
    Vector<T> readList(const QString& name) const
    {
        return ObjectStreamReader::readList<T>(read(name));
    }
    // The program's keys as "settings.txt" holds them now.
    QString setting(const QString& key) const
    {
        // A separate store reads the file from disk, so a value held only in m_store's memory does
        // not count as saved.
        FilePreferencesFactory fresh(path(QStringLiteral("settings.txt")));
        return fresh.userRoot()->node(QStringLiteral("/net/velmor"))->get(key, QString());
    }

    ListEditor& editor(CodeListKind k) { return *ListEditors::editor(k); }
    RowsView& rows(CodeListKind k) { return *editor(k).rows(); }
    // Opens the editor with a click on its button in the window.
    RowsView& open(CodeListKind k)
    {
        QTest::mouseClick(editor(k).openButton(), Qt::LeftButton);
        return rows(k);
    }
    QLineEdit* field(CodeListKind k, size_t row, int column)
    {
        // The cast gives null when the control is not a line edit, such as the check box in an
        // address row.
        return qobject_cast<QLineEdit*>(rows(k).control(row, column));
    }
    QString text(CodeListKind k, size_t row, int column)
    {
        QLineEdit* f = field(k, row, column);
        // The placeholder turns a missing field into a readable comparison failure instead of a
        // crash.
        return f ? f->text() : QStringLiteral("<no field>");
    }
    // Replaces a row field's text by typing.
    void type(CodeListKind k, size_t row, int column, const QString& text)
    {
        QLineEdit* f = field(k, row, column);
        ASSERT_NE(f, nullptr);
        // Real key events are sent, so the editor reacts as it does to a user's edits.
        f->setFocus();
        f->selectAll();
        QTest::keyClick(f, Qt::Key_Delete);
        DialogKit::typeText(f, text);
    }
    void click(QAbstractButton* b)
    {
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    std::shared_ptr<Events> events;
    QMainWindow* window = nullptr;

private:
    // Members are destroyed in reverse order, so the store is gone before its folder is deleted.
    QTemporaryDir m_dir;
    QString m_oldDir;
    std::unique_ptr<FilePreferencesFactory> m_store;
};

} // namespace EditorKit
