/*
 * Maps integer codes to categories and categories to their labels.
 */
#include "app/common/Category.h"

namespace corvelian {

std::optional<Category> categoryFromCode(long long code) {
    // Checked before the cast, so 3 gives the temperature dependence and 4 gives none; the bound
    // must follow the last enumerator.
    if (code < 0 || code > 3) return std::nullopt;
    return static_cast<Category>(code);
}

std::string_view title(Category category) {
    switch (category) {
        case Category::massLine:
            return "Mass Line";
        case Category::energyDistribution:
            return "Energy Distribution";
        case Category::ionBeam:
            return "Ion Beam";
        case Category::energy:
            return "Temperature Dependence";
    }
    return "";
}

}  // namespace corvelian
