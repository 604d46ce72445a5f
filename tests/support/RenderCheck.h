#pragma once

// Render checks: a drawn image against a small reference PNG under
// tests/fixtures, with a tolerance. On a mismatch the drawn image and a
// difference image go into the build's test output (the message says where);
// with CORVELIAN_UPDATE_REFERENCES=1 in the environment the reference is
// rewritten from the drawn image instead (look at it before committing).

#include <gtest/gtest.h>

#include <QImage>

#include <cstddef>
#include <string>

namespace testsupport {

struct ImageTolerance {
    int perChannel = 24;               // a pixel differs when one of its channels differs by more (of 255)
    double differingFraction = 0.005;  // the check fails when more than this share of pixels differ
};

struct ImageDifference {
    bool sameSize = false;
    std::size_t differing = 0;  // pixels beyond the channel tolerance
    std::size_t total = 0;
    QImage diff;  // red where pixels differ, the expected image faded elsewhere
};

// Pixel by pixel, on straight (not premultiplied) ARGB.
ImageDifference compareImages(const QImage& actual, const QImage& expected, int perChannel);

// `reference` is relative to tests/fixtures ("plots/themes-black.png").
::testing::AssertionResult matchesReference(const QImage& actual, const std::string& reference,
                                            ImageTolerance tolerance = {});

// The folder for the tests' output files in the build tree (made on demand).
std::string testOutputDir();

}  // namespace testsupport
