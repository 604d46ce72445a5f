// libFuzzer target: any bytes as a release feed, as the updater reads one
// (at most a megabyte from the network). Parsing must give the releases or
// throw FeedError, and choosing the offered release among them must end,
// never crash, hang or allocate without bound.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).
// Seeds: the feeds of tests/app/updates.

#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "app/updates/ReleaseFeed.h"
#include "app/updates/VersionCompare.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const std::vector<corvelian::Release> releases = corvelian::parseReleaseFeed(bytes);
        for (const bool betas : {false, true}) {
            const corvelian::ReleaseCriteria criteria{QStringLiteral("1.2.3"), QStringLiteral("12"), betas};
            const auto offered = corvelian::offeredRelease(releases, criteria);
            // What is offered is a valid build newer than the running one.
            if (offered && (!corvelian::isVersionNumber(offered->build) ||
                            corvelian::compareVersions(offered->build, criteria.currentBuild) <= 0))
                __builtin_trap();
        }
    } catch (const corvelian::FeedError&) {
    }
    return 0;
}
