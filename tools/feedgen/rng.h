#pragma once

#include <cmath>
#include <cstdint>

namespace mirvek::feedgen {

/** SplitMix64 step: also used to derive independent seeds from keys. */
inline std::uint64_t splitMix(std::uint64_t &state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

/** Combines a seed with a key into a new well-mixed seed. */
inline std::uint64_t mixSeed(std::uint64_t seed, std::uint64_t key)
{
    std::uint64_t s = seed ^ (key * 0xD1B54A32D192ED03ULL);
    splitMix(s);
    return splitMix(s);
}

/**
 * xoshiro256** with helpers. Every draw of the generator goes through this
 * class, so output is the same on every platform and library version (the
 * standard distributions differ between libraries).
 */
class Rng
{
public:
    explicit Rng(std::uint64_t seed)
    {
        for (auto &word : m_s)
            word = splitMix(seed);
    }

    std::uint64_t next()
    {
        const std::uint64_t result = rotl(m_s[1] * 5, 7) * 9;
        const std::uint64_t t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = rotl(m_s[3], 45);
        return result;
    }

    /** Uniform in [0, 1). */
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    /** Uniform integer in [0, n). */
    int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    /** Uniform integer in [lo, hi]. */
    int range(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(double p) { return uniform() < p; }
    /** Standard normal (Box-Muller, one value per call). */
    double normal()
    {
        double u = uniform();
        while (u <= 0.0)
            u = uniform();
        const double v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }
    /** Picks an index with the given integer weights. */
    template <typename Container> int weighted(const Container &weights)
    {
        int total = 0;
        for (int w : weights)
            total += w;
        int r = below(total);
        int i = 0;
        for (int w : weights) {
            if (r < w)
                return i;
            r -= w;
            ++i;
        }
        return i - 1;
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t m_s[4];
};

} // namespace mirvek::feedgen
