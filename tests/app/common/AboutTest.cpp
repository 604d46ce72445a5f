/*
 * Checks that the about panel reaches the dialog service only when its credits file has content,
 * and then carries that HTML along with the application's name, version and build.
 */
#include "app/common/About.h"

#include "app/common/AppVersion.h"
#include "support/FakeDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvelian;

TEST(About, ShowsTheCreditsWithNameAndVersionAndNothingWithoutThem) {
    testsupport::TempDir dir;
    const auto credits = dir / "Credits.html";
    testsupport::writeFile(credits, std::string("<p>Made with <b>care</b>.</p>"));
    // The file exists but has only whitespace, which counts as having no credits, just like the
    // missing file.
    testsupport::writeFile(dir / "Empty.html", std::string(" \n"));

    testsupport::FakeDialogs dialogs;
    showAboutPanel(dialogs, nullptr, QString::fromStdString((dir / "missing.html").string()));
    showAboutPanel(dialogs, nullptr, QString::fromStdString((dir / "Empty.html").string()));
    EXPECT_TRUE(dialogs.abouts.empty());

    showAboutPanel(dialogs, nullptr, QString::fromStdString(credits.string()));
    ASSERT_EQ(dialogs.abouts.size(), 1u);
    EXPECT_EQ(dialogs.abouts[0].applicationName, "Corvelian");
    EXPECT_EQ(dialogs.abouts[0].versionText, "Version " + appVersion() + " (" + appBuild() + ")");
    EXPECT_EQ(dialogs.abouts[0].creditsHtml, "<p>Made with <b>care</b>.</p>");
}
