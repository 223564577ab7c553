#include "base/Core.h"

#include "hooks/UiHooks.h"
#include "log/Logger.h"

#include <atomic>

namespace {
std::atomic<Preferences*> g_node{nullptr};
}

Preferences* SettingStore::node() { return g_node.load(std::memory_order_acquire); }
void SettingStore::setNode(Preferences* node) { g_node.store(node, std::memory_order_release); }

Logger* Core::logger()
{
    static Logger* const main = Logger::getLogger(QStringLiteral("net.velmor.TELVORIX"));
    return main;
}

void Core::ereignis(const QString& text)
{
    if (auto fn = UiHooks::ereignis.get())
        fn(text);
}
