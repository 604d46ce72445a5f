#include <gtest/gtest.h>

#include "Calcora/Filter/DenoisingFilter.h"
#include "app/viewmodels/analysis/AnalysisViewModels.h"

namespace corvelian {
namespace {

using calcora::DenoisingFilter;

// The mass line's "Filter" menu: each row's title over the filter it applies,
// and a stored filter found again at its row.
TEST(MassLineFilterRows, EachTitleStandsOverTheFilterOfItsRow) {
    const struct {
        const char* title;
        DenoisingFilter filter;
    } rows[] = {{"None", DenoisingFilter::none()}, {"Smooth", DenoisingFilter::smooth(2)}, {"Lee", DenoisingFilter::lee(3)}};
    const QStringList titles = filterTitles();
    ASSERT_EQ(titles.size(), static_cast<qsizetype>(std::size(rows)));
    for (int row = 0; row < titles.size(); ++row) {
        EXPECT_EQ(titles[row], QString::fromLatin1(rows[row].title)) << row;
        EXPECT_EQ(filterForIndex(row), rows[row].filter) << row;
        EXPECT_EQ(filterIndexOf(rows[row].filter), row) << row;
    }
}

}  // namespace
}  // namespace corvelian
