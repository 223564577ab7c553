#pragma once
// One HTTPS double of the alarm service (ServiceDouble.h) per test suite, and the base fixture
// of the tests that talk to it. The double starts on first use and is ended by its process id
// when the suite ends (or, used outside ServiceTest, when the test program ends). Before each
// test of a ServiceTest suite every reply is "true", the record is empty and this process's
// sender points at the double.
//
//   class MyTest : public ServiceTest {};
//   TEST_F(MyTest, Sends) { service().setReplies({ServiceReply::text("false")}); ... }
//
// A fixture that overrides SetUp or TearDownTestSuite calls ServiceTest's first. Fixtures that
// only some tests send from call ServiceTest::ready() in those tests instead.
#include "base/Core.h"
#include "net/SentAlert.h"
#include "support/ServiceDouble.h"

#include <gtest/gtest.h>

#include <memory>

class ServiceTest : public ::testing::Test {
public:
    // The double, started on the first call (a failure to start fails the test).
    static ServiceDouble& service()
    {
        if (!s_double) {
            s_double = std::make_unique<ServiceDouble>();
            if (!s_double->start())
                ADD_FAILURE() << "service double: " << s_double->errorString().toStdString();
        }
        return *s_double;
    }
    // The double as each test finds it: replies "true", no requests, the sender pointed at it.
    static ServiceDouble& ready()
    {
        ServiceDouble& s = service();
        if (s.isRunning()) {
            EXPECT_TRUE(s.setReplies({}));
            EXPECT_TRUE(s.clearRequests());
            pointSenderAtService();
        }
        return s;
    }

    // Points the sender of this process at the double: devMode "www", its domain and CA, and
    // the alarm address built afresh. Nothing while no double runs.
    static void pointSenderAtService()
    {
        if (!s_double || !s_double->isRunning())
            return;
        Core::devMode.set(QStringLiteral("www"));
        Core::serviceDomain.set(s_double->domain());
        Core::serviceCaFile.set(s_double->caFile());
        SentAlert::forgetEndpoint();
    }

protected:
    static void TearDownTestSuite() { s_double.reset(); }
    void SetUp() override { ASSERT_TRUE(ready().isRunning()) << service().errorString().toStdString(); }

private:
    static inline std::unique_ptr<ServiceDouble> s_double;
};
