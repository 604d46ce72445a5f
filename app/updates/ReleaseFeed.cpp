/*
 * Turns the bytes of an RSS feed into releases and picks the one to offer. parseReleaseFeed()
 * moves one forward-only XML reader through the document and passes it to readItem() for each
 * item; a helper that takes up an element leaves the reader on that element's end, so the loops
 * see only siblings. The first defect throws FeedError and gives up the whole feed, good items
 * included. offeredRelease() then narrows the list: suitsThisSystem() filters, newestRelease()
 * takes the highest build, and that one must be above the running build.
 */
#include "app/updates/ReleaseFeed.h"

#include "app/updates/VersionCompare.h"

#include <QXmlStreamReader>
#include <algorithm>

namespace corvelian {

namespace {

// Compared by namespace, not by prefix: a feed may bind another prefix than cf.
bool isFeedElement(const QXmlStreamReader& xml, QLatin1String name) {
    return xml.namespaceUri() == QLatin1String(kReleaseFeedNamespace) && xml.name() == name;
}

// An element with a namespace, such as an Atom link, is not taken for the plain RSS one of the
// same name.
bool isPlainElement(const QXmlStreamReader& xml, QLatin1String name) {
    return xml.namespaceUri().isEmpty() && xml.name() == name;
}

[[noreturn]] void failOnXml(const QXmlStreamReader& xml) {
    throw FeedError(
        QStringLiteral("it is not well-formed XML (line %1: %2)").arg(xml.lineNumber()).arg(xml.errorString()));
}

// Moves to the next start or end element, refusing a document type declaration
// and any entity the reader could not resolve.
QXmlStreamReader::TokenType nextElementToken(QXmlStreamReader& xml) {
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        switch (token) {
            case QXmlStreamReader::DTD:
                throw FeedError(QStringLiteral("it declares a document type (DTD), which a feed may not"));
            case QXmlStreamReader::EntityReference:
                throw FeedError(QStringLiteral("it refers to the undeclared entity \u201C%1\u201D").arg(xml.name()));
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return token;
            default:
                break;
        }
    }
    if (xml.hasError()) failOnXml(xml);
    // Reached only at the end of a well-formed document, so callers need not tell a broken one
    // from a finished one.
    return QXmlStreamReader::EndDocument;
}

// The text of the current element; child elements (inline XHTML in a
// description) are taken as their text.
QString elementText(QXmlStreamReader& xml) {
    QString text;
    // The reader stands on the start element, so one level is open. The text "New " followed by a
    // bold "fast" gives "New fast", with depth going 1, 2, 1, 0.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Characters)
            text += xml.text();
        else if (token == QXmlStreamReader::StartElement)
            ++depth;
        else if (token == QXmlStreamReader::EndElement)
            --depth;
        else if (token == QXmlStreamReader::EntityReference)
            throw FeedError(QStringLiteral("it refers to the undeclared entity \u201C%1\u201D").arg(xml.name()));
    }
    if (xml.hasError()) failOnXml(xml);
    return text;
}

// Skips the current element with everything in it.
void skipElement(QXmlStreamReader& xml) {
    int depth = 1;
    while (depth > 0) {
        const QXmlStreamReader::TokenType token = nextElementToken(xml);
        // Without this, the end of the document would be counted below as a closing element.
        if (token == QXmlStreamReader::EndDocument) failOnXml(xml);
        depth += token == QXmlStreamReader::StartElement ? 1 : -1;
    }
}

// The text the windows show in one line: printable characters and spaces, not too many.
bool isShortLine(const QString& text) {
    // The length counts UTF-16 units, but the characters are judged by code point, since half of a
    // surrogate pair is not printable by itself. Tabs and line breaks fail.
    if (text.size() > kMaxVersionLength) return false;
    const QList<uint> points = text.toUcs4();
    return std::all_of(points.cbegin(), points.cend(), [](uint c) { return c == u' ' || QChar::isPrint(char32_t(c)); });
}

Release readItem(QXmlStreamReader& xml, int number) {
    Release release;
    // Each branch reads through its child's end element, so the loop stops at the end of the item.
    // The children may come in any order, as the checks follow the loop; of a repeated element the
    // last one counts.
    while (nextElementToken(xml) == QXmlStreamReader::StartElement) {
        if (isPlainElement(xml, QLatin1String("title"))) {
            release.title = elementText(xml).trimmed();
        } else if (isPlainElement(xml, QLatin1String("pubDate"))) {
            release.publicationDate = elementText(xml).trimmed();
        } else if (isPlainElement(xml, QLatin1String("description"))) {
            release.notesHtml = elementText(xml).trimmed();
        } else if (isPlainElement(xml, QLatin1String("link"))) {
            release.notesLink = QUrl(elementText(xml).trimmed(), QUrl::StrictMode);
        } else if (isPlainElement(xml, QLatin1String("enclosure"))) {
            // The attributes belong to the start element, so they are taken before skipElement()
            // moves on. A length that is missing or no number gives 0.
            const QXmlStreamAttributes attributes = xml.attributes();
            release.download = QUrl(attributes.value(QLatin1String("url")).toString().trimmed(), QUrl::StrictMode);
            release.downloadLength = attributes.value(QLatin1String("length")).toLongLong();
            release.downloadType = attributes.value(QLatin1String("type")).toString();
            skipElement(xml);
        } else if (isFeedElement(xml, QLatin1String("version"))) {
            release.build = elementText(xml).trimmed();
        } else if (isFeedElement(xml, QLatin1String("versionText"))) {
            release.versionText = elementText(xml).trimmed();
        } else if (isFeedElement(xml, QLatin1String("channel"))) {
            release.channel = elementText(xml).trimmed();
        } else if (isFeedElement(xml, QLatin1String("minimumSystemVersion"))) {
            release.minimumSystemVersion = elementText(xml).trimmed();
        } else {
            skipElement(xml);
        }
    }
    if (xml.hasError()) failOnXml(xml);
    if (!isVersionNumber(release.build))
        throw FeedError(QStringLiteral("release %1 has no valid build number (cf:version)").arg(number));
    if (release.build.size() > kMaxVersionLength)
        throw FeedError(QStringLiteral("release %1 has a build number (cf:version) of more than %2 characters")
                            .arg(number)
                            .arg(kMaxVersionLength));
    // Filled in before the check below, so a feed may leave the text out and the build number
    // stands in for it.
    if (release.versionText.isEmpty()) release.versionText = release.build;
    if (!isShortLine(release.versionText))
        throw FeedError(QStringLiteral("release %1 has a version text (cf:versionText) that is no line of at most %2 "
                                       "printable characters")
                            .arg(number)
                            .arg(kMaxVersionLength));
    return release;
}

}  // namespace

std::vector<Release> parseReleaseFeed(const QByteArray& bytes) {
    QXmlStreamReader xml(bytes);
    // No entity resolver is set: the reader expands only the predefined
    // entities and character references, and never fetches anything.
    if (nextElementToken(xml) != QXmlStreamReader::StartElement || !isPlainElement(xml, QLatin1String("rss")))
        throw FeedError(QStringLiteral("it is no RSS feed"));
    std::vector<Release> releases;
    bool sawChannel = false;
    while (nextElementToken(xml) == QXmlStreamReader::StartElement) {
        if (!isPlainElement(xml, QLatin1String("channel"))) {
            skipElement(xml);
            continue;
        }
        sawChannel = true;
        while (nextElementToken(xml) == QXmlStreamReader::StartElement) {
            // Items are numbered from 1 for the messages, across channels: with two releases read,
            // the next is release 3.
            if (isPlainElement(xml, QLatin1String("item")))
                releases.push_back(readItem(xml, static_cast<int>(releases.size()) + 1));
            else
                skipElement(xml);
        }
    }
    // The rest of the document must be well-formed too.
    while (!xml.atEnd())
        nextElementToken(xml);
    if (xml.hasError()) failOnXml(xml);
    // A channel without items is accepted and gives an empty list; only a feed without a channel
    // is refused.
    if (!sawChannel) throw FeedError(QStringLiteral("it is no RSS feed (it has no channel)"));
    return releases;
}

bool suitsThisSystem(const Release& release, const ReleaseCriteria& criteria) {
    // A release without a channel is open to everyone. One with a channel must be a pre-release
    // and the user must want those, so other channels are never offered.
    if (!release.channel.isEmpty() && !(release.isPreRelease() && criteria.includePreReleases)) return false;
    if (release.minimumSystemVersion.isEmpty()) return true;
    // A minimum that is no version number rules the release out instead of being ignored; a system
    // at exactly the minimum suits.
    return isVersionNumber(release.minimumSystemVersion) && isVersionNumber(criteria.systemVersion) &&
           compareVersions(release.minimumSystemVersion, criteria.systemVersion) <= 0;
}

std::optional<Release> newestRelease(const std::vector<Release>& releases, const ReleaseCriteria& criteria) {
    const Release* newest = nullptr;
    for (const Release& release : releases) {
        if (!suitsThisSystem(release, criteria)) continue;
        // Strictly greater: of equal builds the first in the feed stays.
        if (!newest || compareVersions(release.build, newest->build) > 0) newest = &release;
    }
    if (!newest) return std::nullopt;
    return *newest;
}

std::optional<Release> offeredRelease(const std::vector<Release>& releases, const ReleaseCriteria& criteria) {
    std::optional<Release> newest = newestRelease(releases, criteria);
    // An equal build is not newer, so the running one is not offered again. Looking at the newest
    // is enough: when it is no newer, no other suitable release is.
    if (!newest || compareVersions(newest->build, criteria.currentBuild) <= 0) return std::nullopt;
    return newest;
}

}  // namespace corvelian
