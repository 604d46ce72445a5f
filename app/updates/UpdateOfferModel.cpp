/*
 * Words the offer of one release and records the user's answer to it. The answers all end in
 * answer(), which stores the choice before it emits answered(), so a listener can already read it.
 */
#include "app/updates/UpdateOfferModel.h"

#include "app/updates/LinkOpener.h"

namespace corvelian {

bool isOpenableLink(const QUrl& link) {
    return link.isValid() && link.scheme().toLower() == QLatin1String("https") && !link.host().isEmpty();
}

UpdateOfferModel::UpdateOfferModel(Release release, QString currentVersion, LinkOpener& links, QObject* parent)
    : QObject(parent), release_(std::move(release)), currentVersion_(std::move(currentVersion)), links_(links) {}

QString UpdateOfferModel::headline() const {
    return QStringLiteral("A new version of Corvelian is available!");
}

QString UpdateOfferModel::message() const {
    // Both texts are filled in by a single arg call, so a "%2" inside the version text stays as it
    // is.
    return QStringLiteral("Corvelian %1 is now available\u2014you have %2. Would you like to download it now?")
        .arg(release_.versionText, currentVersion_);
}

QString UpdateOfferModel::notesHtml() const {
    if (!release_.notesHtml.isEmpty()) return release_.notesHtml;
    if (release_.notesLink.isEmpty()) return QString();
    // Encoding comes first and escaping second, so an ampersand or a quote in the address does not
    // disturb the markup around it.
    const QString link = release_.notesLink.toString(QUrl::FullyEncoded).toHtmlEscaped();
    return QStringLiteral("<p>The release notes are on <a href=\"%1\">%1</a>.</p>").arg(link);
}

bool UpdateOfferModel::canDownload() const {
    return isOpenableLink(release_.download);
}

void UpdateOfferModel::skipThisVersion() {
    answer(Choice::skip);
}

void UpdateOfferModel::remindMeLater() {
    answer(Choice::remindLater);
}

void UpdateOfferModel::download() {
    // If the link is not handed on, choice_ keeps its value and answered() is not emitted, so the
    // user can still answer.
    if (!canDownload() || !links_.open(release_.download)) return;
    answer(Choice::download);
}

bool UpdateOfferModel::openLink(const QUrl& link) {
    return isOpenableLink(link) && links_.open(link);
}

void UpdateOfferModel::answer(Choice choice) {
    choice_ = choice;
    emit answered();
}

}  // namespace corvelian
