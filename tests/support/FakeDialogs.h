#pragma once

// Only for tests that link the application's shell core.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/common/DialogService.h"

namespace testsupport {

// A dialog service that answers at once from queues the test fills, and
// records what was asked. An empty queue answers as a cancel would.
class FakeDialogs final : public corvelian::DialogService {
public:
    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> directoryAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<corvelian::SaveChangesAnswer> saveChangesAnswers;
    std::deque<corvelian::RecoveryAnswer> recoveryAnswers;
    std::deque<corvelian::ChangedFileAnswer> changedFileAnswers;

    std::vector<corvelian::FileDialogOptions> openRequests;
    std::vector<corvelian::FileDialogOptions> directoryRequests;
    std::vector<corvelian::FileDialogOptions> saveRequests;
    std::vector<QWidget*> saveParents;          // the widget each save panel belonged to (none: application-modal)
    std::vector<QString> saveChangesQuestions;  // the document names asked about
    std::vector<QString> recoveryQuestions;     // the document names asked about
    std::vector<QString> changedFileQuestions;  // the document names asked about
    std::vector<corvelian::AppAlert> alerts;
    std::vector<std::pair<QString, QString>> messages;
    std::vector<corvelian::AboutContent> abouts;
    // The update flow: how often "Checking for updates…" was shown, how many
    // of those are open now and the "Cancel" of the last one; the offers
    // (answered by `answerUpdateOffer`, none: closed without an answer) and
    // the notices.
    int updateChecksShown = 0;
    std::shared_ptr<int> updateChecksOpen = std::make_shared<int>(0);
    std::function<void()> cancelUpdateCheck;
    int updateOffers = 0;
    std::function<void(corvelian::UpdateOfferModel&)> answerUpdateOffer;
    std::vector<corvelian::UpdateNotice> updateNotices;
    // When set, the update flow's windows are also shown by it (a walk on a display).
    corvelian::DialogService* showUpdatesWith = nullptr;

    std::optional<QString> openFile(const corvelian::FileDialogOptions& options, QWidget*) override {
        openRequests.push_back(options);
        return pop(openAnswers);
    }
    std::optional<QString> chooseDirectory(const corvelian::FileDialogOptions& options, QWidget*) override {
        directoryRequests.push_back(options);
        return pop(directoryAnswers);
    }
    std::optional<QString> saveFile(const corvelian::FileDialogOptions& options, QWidget* parent) override {
        saveRequests.push_back(options);
        saveParents.push_back(parent);
        return pop(saveAnswers);
    }
    corvelian::SaveChangesAnswer askToSaveChanges(const QString& documentName, QWidget*) override {
        saveChangesQuestions.push_back(documentName);
        if (saveChangesAnswers.empty()) return corvelian::SaveChangesAnswer::cancel;
        const auto answer = saveChangesAnswers.front();
        saveChangesAnswers.pop_front();
        return answer;
    }
    // An empty queue answers "Discard".
    corvelian::RecoveryAnswer askToRecover(const QString& documentName, QWidget*) override {
        recoveryQuestions.push_back(documentName);
        if (recoveryAnswers.empty()) return corvelian::RecoveryAnswer::discard;
        const auto answer = recoveryAnswers.front();
        recoveryAnswers.pop_front();
        return answer;
    }
    // An empty queue answers "Cancel".
    corvelian::ChangedFileAnswer askToSaveOverChangedFile(const QString& documentName, QWidget*) override {
        changedFileQuestions.push_back(documentName);
        if (changedFileAnswers.empty()) return corvelian::ChangedFileAnswer::cancel;
        const auto answer = changedFileAnswers.front();
        changedFileAnswers.pop_front();
        return answer;
    }
    void showAlert(const corvelian::AppAlert& alert, QWidget*) override { alerts.push_back(alert); }
    void showMessage(const QString& title, const QString& text, QWidget*) override {
        messages.emplace_back(title, text);
    }
    void showAbout(const corvelian::AboutContent& content, QWidget*) override { abouts.push_back(content); }
    std::unique_ptr<corvelian::OpenWindow> showUpdateCheck(std::function<void()> cancel, QWidget* parent) override {
        ++updateChecksShown;
        cancelUpdateCheck = cancel;
        auto window = std::make_unique<CountedWindow>(updateChecksOpen);
        if (showUpdatesWith) window->shown = showUpdatesWith->showUpdateCheck(std::move(cancel), parent);
        return window;
    }
    void showUpdateOffer(corvelian::UpdateOfferModel& offer, QWidget* parent) override {
        ++updateOffers;
        if (answerUpdateOffer) answerUpdateOffer(offer);
        if (showUpdatesWith) showUpdatesWith->showUpdateOffer(offer, parent);
    }
    void showUpdateNotice(const corvelian::UpdateNotice& notice, QWidget* parent) override {
        updateNotices.push_back(notice);
        if (showUpdatesWith) showUpdatesWith->showUpdateNotice(notice, parent);
    }

private:
    // Counts itself in `open` while it lives.
    class CountedWindow final : public corvelian::OpenWindow {
    public:
        explicit CountedWindow(std::shared_ptr<int> open) : open_(std::move(open)) { ++*open_; }
        ~CountedWindow() override { --*open_; }
        std::unique_ptr<corvelian::OpenWindow> shown;  // the window on the display, if any

    private:
        std::shared_ptr<int> open_;
    };

    static std::optional<QString> pop(std::deque<std::optional<QString>>& answers) {
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace testsupport
