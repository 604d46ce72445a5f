#pragma once

#include <QString>
#include <QUrl>

namespace corvelian {

class UpdateOfferModel;

// Opens a link in the user's browser. Only https:// links are ever handed on.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // Whether the link was handed to the browser.
    virtual bool open(const QUrl& link) = 0;
};

// Whether a link from a feed may be opened: an https:// address with a host.
bool isOpenableLink(const QUrl& link);

// What a check on demand tells the user when it offers no update.
struct UpdateNotice {
    enum class Kind { upToDate, failure, noFeed };
    Kind kind;
    QString headline;  // "You're up to date!", or the failure in one sentence
    QString detail;    // a second line, or empty
};

// The update dialogs. The application shows them as windows; tests answer at
// once. Each call returns when the user has answered.
class UpdateDialogService {
public:
    virtual ~UpdateDialogService() = default;
    // The offer of a new version; the user's answer is one of the model's
    // actions (skip, remind later, download), none when the window was closed.
    virtual void showUpdateOffer(UpdateOfferModel& model) = 0;
    virtual void showNotice(const UpdateNotice& notice) = 0;
};

}  // namespace corvelian
