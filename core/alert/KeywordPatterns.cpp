#include "alert/KeywordPatterns.h"

#include "text/TextKit.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::weak_ptr<const CodeList<TypeCode>::Vector> g_list;
std::shared_ptr<const KeywordPatterns::Patterns> g_patterns;

} // namespace

std::shared_ptr<const KeywordPatterns::Patterns> KeywordPatterns::of(const CodeList<TypeCode>::Snapshot& list)
{
    if (!list)
        return std::make_shared<const Patterns>();
    {
        std::lock_guard lock(g_mutex);
        if (g_patterns && g_list.lock() == list)
            return g_patterns;
    }
    auto patterns = std::make_shared<Patterns>();
    patterns->reserve(list->size());
    for (const auto& tc : *list) {
        std::optional<QRegularExpression> re;
        if (!tc->code.isEmpty())
            re = TextKit::compilePattern(tc->code, QStringLiteral("Stichwortliste"));
        patterns->push_back(std::move(re));
    }
    std::lock_guard lock(g_mutex);
    g_list = list;
    g_patterns = patterns;
    return patterns;
}
