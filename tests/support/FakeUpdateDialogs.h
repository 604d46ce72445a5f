#pragma once

// Only for tests that link the updater.

#include <functional>
#include <vector>

#include "app/updates/LinkOpener.h"
#include "app/updates/UpdateOfferModel.h"
#include "support/FakeDialogs.h"

namespace testsupport {

// The dialogs of the update flow, answered at once: FakeDialogs, with each
// offer written down as the window would show it.
class FakeUpdateDialogs {
public:
    struct Offer {
        QString headline;
        QString message;
        QString notesHtml;
        bool canDownload = false;
        corvelian::Release release;
    };

    FakeUpdateDialogs() {
        dialogs.answerUpdateOffer = [this](corvelian::UpdateOfferModel& model) {
            offers.push_back(
                {model.headline(), model.message(), model.notesHtml(), model.canDownload(), model.release()});
            if (answerOffer) answerOffer(model);
        };
    }
    FakeUpdateDialogs(const FakeUpdateDialogs&) = delete;
    FakeUpdateDialogs& operator=(const FakeUpdateDialogs&) = delete;

    FakeDialogs dialogs;
    std::vector<Offer> offers;
    // Answers an offer (none: the window is closed without an answer).
    std::function<void(corvelian::UpdateOfferModel&)> answerOffer;
    const std::vector<corvelian::UpdateNotice>& notices() const { return dialogs.updateNotices; }
};

// A browser that writes down the links it was given.
class FakeLinkOpener final : public corvelian::LinkOpener {
public:
    std::vector<QUrl> opened;
    bool open(const QUrl& link) override {
        opened.push_back(link);
        return true;
    }
};

}  // namespace testsupport
