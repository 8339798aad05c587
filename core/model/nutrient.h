#pragma once
// The nutrients the formula plans for, and arrays indexed by them only.

#include <array>
#include <cstddef>

namespace sendrilo {

// In the order of a crop's needs in "作物养分".
enum class Nutrient { N, P, K, Ca, S, Mg, B, Fe, Zn, Mn, Cu, Mo, Cl, Co, Si };
inline constexpr std::size_t kNutrientCount = 15;

// One value per nutrient. Indexing takes a Nutrient, never a plain number, so a need cannot be
// read through a content's position.
template <class T>
struct PerNutrient : std::array<T, kNutrientCount> {
    T& operator[](Nutrient n) {
        return std::array<T, kNutrientCount>::operator[](static_cast<std::size_t>(n));
    }
    const T& operator[](Nutrient n) const {
        return std::array<T, kNutrientCount>::operator[](static_cast<std::size_t>(n));
    }
};

}  // namespace sendrilo
