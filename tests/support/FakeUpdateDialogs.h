#pragma once

// Only for tests that link the updater.

#include <functional>
#include <vector>

#include "app/updates/UpdateDialogService.h"
#include "app/updates/UpdateOfferModel.h"

namespace testsupport {

// Update dialogs that answer at once and write down what they were shown.
// An offer is answered by `answerOffer` (none: the window is closed without
// an answer).
class FakeUpdateDialogs final : public corvelian::UpdateDialogService {
public:
    struct Offer {
        QString headline;
        QString message;
        QString notesHtml;
        bool canDownload = false;
        corvelian::Release release;
    };

    std::vector<Offer> offers;
    std::vector<corvelian::UpdateNotice> notices;
    std::function<void(corvelian::UpdateOfferModel&)> answerOffer;

    void showUpdateOffer(corvelian::UpdateOfferModel& model) override {
        offers.push_back({model.headline(), model.message(), model.notesHtml(), model.canDownload(), model.release()});
        if (answerOffer) answerOffer(model);
    }
    void showNotice(const corvelian::UpdateNotice& notice) override { notices.push_back(notice); }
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
