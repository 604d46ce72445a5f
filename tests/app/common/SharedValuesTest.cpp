/*
 * Ties the codes of Category and PlotTheme to their values and display texts, and the
 * application's version strings to the constants of the build. The two enum tests walk a table
 * from code to value and from value to text, then try codes outside it, which must give nullopt
 * rather than a fallback value.
 */
#include "app/common/AppVersion.h"
#include "app/common/Category.h"
#include "app/common/PlotTheme.h"
#include "corvelian/Version.h"

#include <gtest/gtest.h>

using corvelian::Category;
using corvelian::PlotTheme;

TEST(Category, CodesAndTitles) {
    const struct {
        long long code;
        Category category;
        const char* title;
    } cases[] = {
        {0, Category::massLine, "Mass Line"},
        {1, Category::energyDistribution, "Energy Distribution"},
        {2, Category::ionBeam, "Ion Beam"},
        {3, Category::energy, "Temperature Dependence"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].code);
        ASSERT_EQ(corvelian::categoryFromCode(cases[i].code), cases[i].category);
        // Category::energy reads "Temperature Dependence", so a title cannot be derived from the
        // enumerator's name.
        EXPECT_EQ(corvelian::title(cases[i].category), cases[i].title);
        EXPECT_EQ(corvelian::allCategories[i], cases[i].category);  // listed in code order
    }
    EXPECT_EQ(corvelian::categoryFromCode(4), std::nullopt);
    EXPECT_EQ(corvelian::categoryFromCode(-1), std::nullopt);
}

TEST(PlotTheme, CodesAndLabels) {
    const struct {
        long long code;
        PlotTheme theme;
        const char* label;
    } cases[] = {
        {0, PlotTheme::black, "Black Theme"},
        {1, PlotTheme::white, "White Theme"},
        {2, PlotTheme::print, "Print Theme"},
        {3, PlotTheme::none, "None"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(corvelian::plotThemeFromCode(c.code), c.theme);
        EXPECT_EQ(corvelian::description(c.theme), c.label);
    }
    EXPECT_EQ(corvelian::plotThemeFromCode(4), std::nullopt);
    EXPECT_EQ(corvelian::plotThemeFromCode(-2), std::nullopt);
}

TEST(AppVersion, VersionAndBuildComeFromTheBuild) {
    EXPECT_EQ(corvelian::appVersion(), QString::fromUtf8(corvelian::kShortVersion));
    EXPECT_EQ(corvelian::appBuild(), QString::fromUtf8(corvelian::kBuildNumber));
    // Two empty strings would pass the comparison of versions, so the version is also checked to
    // have text.
    EXPECT_FALSE(corvelian::appVersion().isEmpty());
}
