#pragma once

#include "app/common/AppError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>
#include <string>
#include <vector>

namespace corvelian {

// The namespace of the feed's own elements (cf:version and the others).
inline constexpr char kReleaseFeedNamespace[] = "urn:corvelian:release-feed";

// The longest build number and version text a release may have: the windows
// show them in one line.
inline constexpr qsizetype kMaxVersionLength = 64;

// One release of the feed: an RSS 2.0 <item>.
struct Release {
    QString title;                 // <title>
    QString publicationDate;       // <pubDate>, as written
    QString notesHtml;             // <description>: the release notes as HTML
    QUrl notesLink;                // <link>: a page with the notes
    QUrl download;                 // <enclosure url="…">
    qint64 downloadLength = 0;     // <enclosure length="…">, 0 when not given
    QString downloadType;          // <enclosure type="…">
    QString build;                 // <cf:version>: compared with the running build
    QString versionText;           // <cf:versionText>: the version shown (the build when absent)
    QString channel;               // <cf:channel>: empty for a release, "beta" for a pre-release
    QString minimumSystemVersion;  // <cf:minimumSystemVersion>; empty: any system

    bool isPreRelease() const { return channel == QLatin1String("beta"); }
};

// A feed that cannot be used; the text completes "The update feed could not be
// read: …" (no capital, no final stop).
class FeedError final : public DescribedError {
public:
    explicit FeedError(QString reason) : reason_(std::move(reason)), what_(reason_.toStdString()) {}
    QString description() const override { return reason_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString reason_;
    std::string what_;
};

// Reads the releases of a feed: an RSS 2.0 document whose <channel> holds one
// <item> per release, in any order. Unknown elements are ignored. Throws
// FeedError for text that is no well-formed XML or no RSS channel; for an item
// without a valid build number (<cf:version>), with a build number or version
// text longer than kMaxVersionLength, or with a version text that holds a
// control or format character (a line break, a change of writing direction);
// and for a document type declaration: a feed with a DTD is refused before
// anything in it is used, so no entity of it is ever expanded or fetched.
std::vector<Release> parseReleaseFeed(const QByteArray& bytes);

// Which releases suit the running program.
struct ReleaseCriteria {
    QString currentBuild;   // the running build; no version number counts as older than any
    QString systemVersion;  // the system's version ("12"); empty or unknown: no minimum is met
    bool includePreReleases = false;
};

// Whether the release may run here: a release, or a pre-release when they are
// included (a channel of another name never), whose minimum system version (if
// any) is at most the system's.
bool suitsThisSystem(const Release& release, const ReleaseCriteria& criteria);

// The newest release that suits this system (the first of equal builds), or none.
std::optional<Release> newestRelease(const std::vector<Release>& releases, const ReleaseCriteria& criteria);

// The release to offer: the newest one that suits this system, when it is newer
// than the running build.
std::optional<Release> offeredRelease(const std::vector<Release>& releases, const ReleaseCriteria& criteria);

}  // namespace corvelian
