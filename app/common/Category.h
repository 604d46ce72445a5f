#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace corvelian {

// The four analysis categories a document window can show, coded by integer.
enum class Category : int {
    massLine = 0,
    energyDistribution = 1,
    ionBeam = 2,
    energy = 3,  // the temperature dependence
};

// The category of an integer code 0 to 3; no category for any other integer.
std::optional<Category> categoryFromCode(long long code);

constexpr int code(Category category) {
    return static_cast<int>(category);
}

// The label of the category picker and the menu items: "Mass Line", "Energy Distribution",
// "Ion Beam", "Temperature Dependence".
std::string_view title(Category category);

// All categories in code order.
inline constexpr std::array<Category, 4> allCategories = {Category::massLine, Category::energyDistribution,
                                                          Category::ionBeam, Category::energy};

}  // namespace corvelian
