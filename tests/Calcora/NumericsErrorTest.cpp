/*
 * Pins what callers can read from a NumericsError: its integer code, its message, its what() text
 * and its equality. A table pairs a value from the eight factories with the expected code and
 * message, so reordering the cases would show as changed codes. A second test checks that copies
 * keep the message and that equality looks at both case and message.
 */
#include "Calcora/NumericsError.h"

#include <gtest/gtest.h>

namespace calcora {
namespace {

TEST(NumericsError, CodesFollowTheOrderOfTheCasesAndOnlyTheFirstThreeCarryAMessage) {
    struct Case {
        NumericsError error;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {NumericsError::invalidArgument("partition must have at least 1 element"), 0,
         "partition must have at least 1 element"},
        {NumericsError::overflow("binomial overflow"), 1, "binomial overflow"},
        {NumericsError::didNotConverge("erfcxinv(2.0) did not converge"), 2, "erfcxinv(2.0) did not converge"},
        {NumericsError::polyInterpolationError(), 3, ""},
        {NumericsError::rombergQuadratureError(), 4, ""},
        {NumericsError::choleskyDecompositionError(), 5, ""},
        {NumericsError::gaussianMixModeError(), 6, ""},
        {NumericsError::wrongDimensionsError(), 7, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.integerCode(), c.code);
        EXPECT_EQ(c.error.message(), c.message);
        // The shown text is generic: domain and code, never the carried message.
        EXPECT_EQ(
            std::string(c.error.what()),
            "The operation couldn\u2019t be completed. (Calcora.NumericsError error " + std::to_string(c.code) + ".)");
    }
}

TEST(NumericsError, CopiesKeepTheMessageAndCompareByCaseAndMessage) {
    const auto original = NumericsError::overflow("overflowed for (3, 4)");
    const NumericsError copy = original;  // NOLINT
    EXPECT_EQ(copy, original);
    EXPECT_EQ(copy.message(), "overflowed for (3, 4)");
    // Same case, different message, so equality has to compare the text too. The next pair carries
    // empty messages on both sides, which leaves the case alone to tell them apart.
    EXPECT_FALSE(copy == NumericsError::overflow("binomial overflow"));
    EXPECT_FALSE(NumericsError::polyInterpolationError() == NumericsError::rombergQuadratureError());
}

}  // namespace
}  // namespace calcora
