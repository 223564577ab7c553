#pragma once
// Seeded random choices for the differential tests: the same seed gives the same cases.
#include <random>

class TestRandom {
public:
    explicit TestRandom(unsigned seed) : m_gen(seed) {}
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_gen); }
    bool coin(int percent = 50) { return below(100) < percent; }
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) { return items[below(int(N))]; }
    std::mt19937& gen() { return m_gen; }

private:
    std::mt19937 m_gen;
};
