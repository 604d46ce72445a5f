/*
 * Builds the XML of release feeds for the tests out of plain values. feedXml() puts the items into
 * one channel in the order given, and itemXml() writes one item, so a test gets an item without a
 * build simply by not setting that field. Texts go in unescaped, so callers pass what is already
 * valid inside XML, or deliberately what is not.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace updatestest {

// One <item> of a test feed; empty fields are left out.
struct Item {
    QString build;
    QString versionText;
    QString channel;
    QString minimumSystem;
    QString download = QStringLiteral("https://downloads.example.org/corvelian.deb");
    QString notes = QStringLiteral("<p>Faster imports.</p>");
};

inline QByteArray itemXml(const Item& item) {
    QString xml = QStringLiteral("<item><title>Corvelian %1</title><pubDate>Mon, 02 Jun 2025 10:00:00 +0000</pubDate>")
                      .arg(item.versionText);
    // CDATA lets the notes carry HTML tags without escaping; notes that contain "]]>" would end
    // the section early.
    if (!item.notes.isEmpty()) xml += QStringLiteral("<description><![CDATA[%1]]></description>").arg(item.notes);
    if (!item.build.isEmpty()) xml += QStringLiteral("<cf:version>%1</cf:version>").arg(item.build);
    if (!item.versionText.isEmpty()) xml += QStringLiteral("<cf:versionText>%1</cf:versionText>").arg(item.versionText);
    if (!item.channel.isEmpty()) xml += QStringLiteral("<cf:channel>%1</cf:channel>").arg(item.channel);
    if (!item.minimumSystem.isEmpty())
        xml += QStringLiteral("<cf:minimumSystemVersion>%1</cf:minimumSystemVersion>").arg(item.minimumSystem);
    if (!item.download.isEmpty())
        xml += QStringLiteral("<enclosure url=\"%1\" length=\"1234\" type=\"application/vnd.debian.binary-package\"/>")
                   .arg(item.download);
    xml += QStringLiteral("</item>");
    return xml.toUtf8();
}

// An RSS 2.0 release feed of the items; `prolog` goes between the XML
// declaration and the root.
inline QByteArray feedXml(const std::vector<Item>& items, const QByteArray& prolog = {}) {
    // The root binds the cf prefix, so what itemXml() writes is well-formed only inside this
    // element.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + prolog +
                     "<rss version=\"2.0\" xmlns:cf=\"urn:corvelian:release-feed\"><channel><title>Corvelian</title>";
    for (const Item& item : items) xml += itemXml(item);
    return xml + "</channel></rss>\n";
}

}  // namespace updatestest
