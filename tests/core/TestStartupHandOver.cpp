// The hand-over to the window, seen through the hooks the window installs: the application
// object comes from the window's hook, the window is built from the event loop once start-up
// is done, the version check runs meanwhile on its own thread, and the end goes through the
// exit hook with status 0. (One station per process: the store's file is resolved once.)
#include "StationKit.h"

#include "base/Core.h"
#include "hooks/UiHooks.h"
#include "startup/ProcessExit.h"
#include "support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>

using namespace StationKit;

namespace {

struct Ended {
    int status;
};

class StartupHandOver : public ServiceTest {};

TEST_F(StartupHandOver, WindowIsBuiltFromTheEventLoopAfterStartUp)
{
    ServiceDouble& service = this->service();
    ASSERT_TRUE(service.setReplies({ServiceReply::text("{\"success\":true,\"data\":{\"version\":\"10090\"}}")}));
    Station st;
    ASSERT_EQ(st.run().exitCode, 0);
    st.put({{QStringLiteral("serviceDomain"), service.domain()}, {QStringLiteral("serviceCaFile"), service.caFile()},
        {QStringLiteral("suchModus"), QStringLiteral("2")}});
    ASSERT_TRUE(QDir::setCurrent(st.dir()));
    qputenv("QT_QPA_PLATFORM", "offscreen"); // a display the window could use

    std::atomic<int> made{0};
    std::atomic<bool> loopRunning{false};
    int builtWithSuchModus = -1;
    Qt::HANDLE builtOn = nullptr;
    UiHooks::guiApplication.set([&](int& argc, char** argv) -> QCoreApplication* {
        ++made;
        return new QCoreApplication(argc, argv);
    });
    UiHooks::createAndShowGUI.set([&] {
        loopRunning = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
        builtWithSuchModus = Core::suchModus.get();
        builtOn = QThread::currentThreadId();
        // Stand-in for the window's exit path.
        QCoreApplication::quit();
    });
    ProcessExit::hook.set([](int status) { throw Ended{status}; });

    char name[] = "tessaline";
    char* argv[] = {name, nullptr};
    int argc = 1;
    int status = -1;
    try {
        Core::main(argc, argv);
    } catch (const Ended& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(made.load(), 1);
    EXPECT_TRUE(loopRunning.load());
    EXPECT_EQ(builtOn, QThread::currentThreadId()); // the main thread is the event thread
    EXPECT_EQ(builtWithSuchModus, 2);               // late settings are read before the window

    ASSERT_TRUE(service.waitForRequests(1, 10000));
    EXPECT_EQ(service.requests().at(0).path.toStdString(), "/api/version-tessaline");
    for (int i = 0; i < 500 && Core::servVersion.load() != 10090; ++i)
        QThread::msleep(10);
    EXPECT_EQ(Core::servVersion.load(), 10090);
    EXPECT_FALSE(st.log().contains(QStringLiteral("Kein Fenster")));

    ProcessExit::hook.clear();
    UiHooks::guiApplication.clear();
    UiHooks::createAndShowGUI.clear();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // The program's state (log, application object) is the process's: end as the program does.
    std::fflush(stdout);
    std::_Exit(rc);
}
