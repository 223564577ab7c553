/*
 * Keeps one shared provider for the program, created on the first instance() call that finds none
 * installed. The mutex spans the check and the creation, so two threads cannot each build one.
 */
#include "serial/SerialPortProvider.h"

#include "serial/LibSerialPorts.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::shared_ptr<SerialPortProvider> g_installed;
}

std::shared_ptr<SerialPortProvider> SerialPortProvider::instance()
{
    std::lock_guard lock(g_mutex);
    if (!g_installed)
        g_installed = std::make_shared<LibSerialPorts>();
    return g_installed;
}

void SerialPortProvider::install(std::shared_ptr<SerialPortProvider> provider)
{
    std::lock_guard lock(g_mutex);
    g_installed = std::move(provider);
}
