#pragma once

#include "app/updates/ReleaseFeed.h"

#include <QObject>
#include <QString>
#include <QUrl>

namespace corvelian {

class LinkOpener;

// The model of the window that offers a new version: its texts, the release
// notes and the three answers. Downloading and following a link in the notes
// only hand an https:// link to the browser; nothing is fetched here and
// nothing is run. Main thread.
class UpdateOfferModel final : public QObject {
    Q_OBJECT
public:
    enum class Choice { none, skip, remindLater, download };

    UpdateOfferModel(Release release, QString currentVersion, LinkOpener& links, QObject* parent = nullptr);

    const Release& release() const { return release_; }
    // "A new version of Corvelian is available!"
    QString headline() const;
    // "Corvelian V is now available—you have V′. Would you like to download it now?"
    QString message() const;
    // The release notes as HTML: the feed's description, or else a link to the
    // notes page; empty when the release has neither.
    QString notesHtml() const;
    // Whether "Download" can open the release's download (an https:// link).
    bool canDownload() const;
    Choice choice() const { return choice_; }

    void skipThisVersion();
    void remindMeLater();
    // Opens the download in the browser; nothing when it cannot.
    void download();
    // A link of the notes clicked: opened in the browser when it is an
    // https:// link; false when it was not.
    bool openLink(const QUrl& link);

signals:
    // The user answered; the window closes.
    void answered();

private:
    void answer(Choice choice);

    Release release_;
    QString currentVersion_;
    LinkOpener& links_;
    Choice choice_ = Choice::none;
};

}  // namespace corvelian
