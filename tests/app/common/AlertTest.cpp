/*
 * Checks the text that a user sees when an operation fails. Errors are thrown and caught as
 * std::exception, then turned into an AppAlert whose message must be the error's own description.
 * The other tests cover how errors and alerts compare: errors by kind and text, alerts by an id
 * that each one gets for itself.
 */
#include "app/common/AppAlert.h"
#include "app/common/AppError.h"
#include "app/common/Bookmark.h"

#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>

using corvelian::AppAlert;
using corvelian::AppError;

namespace {

// The error as the importers throw it and an alert reports it.
AppAlert alertFromThrown(const std::function<void()>& fail) {
    // Catching by reference keeps the thrown object's real type, so its own what() stays reachable
    // through the base class.
    try {
        fail();
    } catch (const std::exception& error) {
        return AppAlert(QStringLiteral("Failed to import Quorset project"), error);
    }
    // Stands outside the try block, so that the handler above cannot turn it into an alert.
    throw std::logic_error("nothing was thrown");
}

TEST(AppAlert, MessageIsTheErrorsDescription) {
    // The accented text shows that characters outside ASCII survive the way through the exception
    // into a QString.
    const struct {
        std::function<void()> fail;
        const char* message;
    } cases[] = {
        {[] { throw AppError::unknownDataItem(QStringLiteral("99")); }, "Unknown Quorset data item: 99"},
        {[] { throw AppError::failedToOpenFile(); }, "Failed to open file."},
        {[] { throw AppError::unknown(QStringLiteral("réseau")); }, "Unknown Error: réseau"},
        {[] { throw corvelian::BookmarkError(QStringLiteral("The file \"/x\" does not exist.")); },
         "The file \"/x\" does not exist."},
        // Any other error: its own text.
        {[] { throw std::runtime_error("disk full"); }, "disk full"},
    };
    for (const auto& c : cases) {
        const AppAlert alert = alertFromThrown(c.fail);
        EXPECT_EQ(alert.title, QStringLiteral("Failed to import Quorset project"));
        ASSERT_TRUE(alert.message.has_value());
        EXPECT_EQ(*alert.message, QString::fromUtf8(c.message));
    }
}

TEST(AppError, CasesCarryTheirTextAndCompare) {
    const AppError item = AppError::unknownDataItem(QStringLiteral("4711"));
    EXPECT_EQ(item.kind(), AppError::Kind::unknownDataItem);
    EXPECT_EQ(item.text(), QStringLiteral("4711"));
    EXPECT_STREQ(item.what(), "Unknown Quorset data item: 4711");
    EXPECT_EQ(item, AppError::unknownDataItem(QStringLiteral("4711")));
    // The text is the same but the kind differs, and that is enough to make them unequal.
    EXPECT_FALSE(item == AppError::unknown(QStringLiteral("4711")));
    EXPECT_EQ(AppError::failedToOpenFile().kind(), AppError::Kind::failedToOpenFile);
}

TEST(AppAlert, EveryAlertHasItsOwnId) {
    const AppError error = AppError::failedToOpenFile();
    const AppAlert first(QStringLiteral("Failed to write PDF"), error);
    // Same title and same error as the first, so only the id can make the two alerts differ.
    const AppAlert second(QStringLiteral("Failed to write PDF"), error);
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.message, second.message);
    EXPECT_FALSE(first == second);
}

}  // namespace
