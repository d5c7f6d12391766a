#pragma once

#include <random>
#include <string>

namespace ovrin::testing_samples {

// Any bytes at all, ill-formed UTF-8 included: what robustness tests feed every text rule.
inline std::string randomBytes(std::mt19937& random, std::size_t size) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::string out(size, '\0');
    for (char& c : out) {
        c = static_cast<char>(byte(random));
    }
    return out;
}

}  // namespace ovrin::testing_samples
