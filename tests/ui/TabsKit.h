#pragma once
// Shared set-up of the tab tests: the program's node over a "settings.txt" in a temporary
// folder, an installation key, a log capture, the event lines and message boxes, a shown tab
// in a window of its own, and the user's actions on it (clicks, typing, Enter, focus changes).
#include "base/Core.h"
#include "hooks/UiHooks.h"
#include "lists/Cryptography.h"
#include "log/Logger.h"
#include "prefs/FilePreferencesFactory.h"
#include "support/LogCapture.h"
#include "window/UiInstall.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace TabsKit {

inline std::string s(const QString& t) { return t.toStdString(); }
inline std::string s(const QStringList& t) { return t.join(QStringLiteral(" | ")).toStdString(); }

using Capture = LogCapture;

// Polls `done` (processing events) every 10 ms until it holds or `ms` have passed.
inline bool waitFor(const std::function<bool()>& done, int ms)
{
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + ms;
    while (!done()) {
        if (QDateTime::currentMSecsSinceEpoch() > deadline)
            return false;
        QTest::qWait(10);
    }
    return true;
}

class TabTest : public ::testing::Test {
public: // the case tables drive the fixture from lambdas
    static void SetUpTestSuite()
    {
        capture = std::make_shared<Capture>();
        capture->setLevel(Level::All);
        Core::logger()->setLevel(Level::All);
        Core::logger()->addHandler(capture);
    }
    static void TearDownTestSuite() { Core::logger()->removeHandler(capture); }

    void SetUp() override
    {
        dirHolder = std::make_unique<QTemporaryDir>(); // a fresh station for every case of a table
        ASSERT_TRUE(dir().isValid());
        Core::key.set(CrKey(QStringLiteral("0123456789abcdef"), QStringLiteral("fedcba9876543210")));
        openStore();
        capture->clear();
        events.clear();
        boxes.clear();
        UiHooks::messageBox.set([this](const QString& text, const QString&) {
            std::lock_guard lock(m);
            boxes << text;
        });
        UiHooks::ereignis.set([this](const QString& text) {
            std::lock_guard lock(m);
            events << text;
        });
    }
    void TearDown() override
    {
        delete window;
        window = nullptr;
        UiHooks::messageBox.clear();
        UiHooks::ereignis.clear();
        SettingStore::setNode(nullptr);
    }

    // The store over the folder's "settings.txt", made the program's node.
    void openStore()
    {
        SettingStore::setNode(nullptr);
        store = std::make_unique<FilePreferencesFactory>(file());
        SettingStore::setNode(store->userRoot()->node(QStringLiteral("/net/velmor")));
    }
    QString file() const { return dir().filePath(QStringLiteral("settings.txt")); }
    QByteArray fileBytes() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A key as the file holds it now, read by a store of its own; null when absent.
    QString stored(const QString& key) const
    {
        FilePreferencesFactory other(file());
        return other.userRoot()->node(QStringLiteral("/net/velmor"))->get(key, QString());
    }
    // Each key holds its value in the file; a null value: the key is absent.
    using Stored = QList<QPair<const char*, const char*>>;
    void expectStored(const Stored& keys) const
    {
        for (const auto& [key, value] : keys) {
            if (value)
                EXPECT_EQ(s(stored(QString::fromLatin1(key))), value) << key;
            else
                EXPECT_TRUE(stored(QString::fromLatin1(key)).isNull()) << key;
        }
    }
    QString decrypted(const QString& key) const { return Cryptography::decrypt(stored(key), *Core::key.get()); }

    // Shows `tab` in a window of its own, active, so focus changes are real.
    QWidget* show(QWidget* tab)
    {
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->addWidget(tab);
        sink = new QLineEdit(window);
        sink->setObjectName(QStringLiteral("focusSink"));
        layout->addWidget(sink);
        window->resize(800, 600);
        window->show();
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return tab;
    }
    void screenshot(const QString& name)
    {
        const QString d = QString::fromLocal8Bit(qgetenv("TESS_BINARY_DIR")) + QStringLiteral("/screenshots");
        QDir().mkpath(d);
        window->grab().save(d + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    template <class T>
    T* find(const QString& name) const
    {
        T* w = window ? window->findChild<T*>(name) : nullptr;
        EXPECT_NE(w, nullptr) << "no control " << s(name);
        return w;
    }
    QLineEdit* field(const QString& name) const { return find<QLineEdit>(name); }
    QAbstractButton* button(const QString& name) const { return find<QAbstractButton>(name); }

    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Focus into the field, its text replaced by typing `text`.
    void type(QLineEdit* f, const QString& text)
    {
        f->setFocus(Qt::MouseFocusReason);
        f->selectAll();
        QTest::keyClick(f, Qt::Key_Backspace);
        QTest::keyClicks(f, text);
    }
    void enter(QLineEdit* f)
    {
        f->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(f, Qt::Key_Return);
    }
    // The focus moves from `f` to another field, as a Tab press moves it.
    void leave(QLineEdit* f)
    {
        f->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        sink->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    // Sets a spin box by its arrow keys and confirms: as the user changes it.
    void spinTo(QSpinBox* box, int value)
    {
        box->setFocus(Qt::MouseFocusReason);
        while (box->value() < value)
            QTest::keyClick(box, Qt::Key_Up);
        while (box->value() > value)
            QTest::keyClick(box, Qt::Key_Down);
    }
    void choose(QComboBox* c, int index)
    {
        c->setFocus(Qt::MouseFocusReason);
        while (c->currentIndex() < index)
            QTest::keyClick(c, Qt::Key_Down);
        while (c->currentIndex() > index)
            QTest::keyClick(c, Qt::Key_Up);
    }

    QStringList eventLines()
    {
        std::lock_guard lock(m);
        return events;
    }
    QStringList messageBoxes()
    {
        std::lock_guard lock(m);
        return boxes;
    }

    static inline std::shared_ptr<Capture> capture;
    QTemporaryDir& dir() const { return *dirHolder; }
    std::unique_ptr<QTemporaryDir> dirHolder;
    std::unique_ptr<FilePreferencesFactory> store;
    QWidget* window = nullptr;
    QLineEdit* sink = nullptr;
    std::mutex m;
    QStringList events;
    QStringList boxes;
};

// A QApplication for the test program (offscreen unless a display was chosen).
inline int runTests(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    UiInstall::install(); // the window's hooks; each test then captures boxes and event lines
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace TabsKit
