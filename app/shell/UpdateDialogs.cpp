#include "app/shell/UpdateDialogs.h"

#include "app/updates/FeedUpdater.h"
#include "app/updates/UpdateOfferModel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvelian {

ReleaseNotesView::ReleaseNotesView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant ReleaseNotesView::loadResource(int, const QUrl&) {
    return {};
}

UpdateOfferDialog::UpdateOfferDialog(UpdateOfferModel& model, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Software Update"));
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(20, 20, 20, 16);
    columns->setSpacing(16);
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/org.corvelian.Corvelian.svg")).pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);
    columns->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    columns->addLayout(column, 1);
    headline_ = new QLabel(model.headline(), this);
    QFont bold = headline_->font();
    bold.setBold(true);
    headline_->setFont(bold);
    column->addWidget(headline_);
    message_ = new QLabel(model.message(), this);
    message_->setWordWrap(true);
    column->addWidget(message_);

    notes_ = new ReleaseNotesView(this);
    notes_->setObjectName(QStringLiteral("releaseNotes"));
    notes_->setMinimumSize(440, 200);
    const QString notes = model.notesHtml();
    if (notes.isEmpty()) {
        notes_->hide();
    } else {
        auto* notesTitle = new QLabel(QStringLiteral("Release Notes:"), this);
        notesTitle->setFont(bold);
        column->addWidget(notesTitle);
        notes_->setHtml(notes);
    }
    column->addWidget(notes_, 1);
    connect(notes_, &QTextBrowser::anchorClicked, &model, [&model](const QUrl& link) { model.openLink(link); });

    auto* buttons = new QHBoxLayout;
    skip_ = new QPushButton(QStringLiteral("Skip This Version"), this);
    remind_ = new QPushButton(QStringLiteral("Remind Me Later"), this);
    download_ = new QPushButton(QStringLiteral("Download"), this);
    download_->setEnabled(model.canDownload());
    download_->setDefault(model.canDownload());
    for (QPushButton* button : {skip_, remind_, download_}) button->setAutoDefault(false);
    buttons->addWidget(skip_);
    buttons->addStretch(1);
    buttons->addWidget(remind_);
    buttons->addWidget(download_);
    column->addLayout(buttons);

    connect(skip_, &QPushButton::clicked, &model, &UpdateOfferModel::skipThisVersion);
    connect(remind_, &QPushButton::clicked, &model, &UpdateOfferModel::remindMeLater);
    connect(download_, &QPushButton::clicked, &model, &UpdateOfferModel::download);
    connect(&model, &UpdateOfferModel::answered, this, &QDialog::accept);
}

QMessageBox* makeUpdateNoticeBox(const UpdateNotice& notice, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    if (notice.kind == UpdateNotice::Kind::failure)
        box->setIcon(QMessageBox::Warning);
    else
        box->setIconPixmap(QIcon(QStringLiteral(":/icons/org.corvelian.Corvelian.svg")).pixmap(64, 64));
    box->setWindowTitle(QStringLiteral("Software Update"));
    // The headline in bold over a detail that does not wrap into a column.
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { font-weight: bold; }"
                                      "QLabel#qt_msgbox_informativelabel { min-width: 320px; }"));
    box->setText(notice.headline);
    box->setInformativeText(notice.detail);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    return box;
}

void QtUpdateDialogs::showUpdateOffer(UpdateOfferModel& model) {
    UpdateOfferDialog dialog(model, QApplication::activeWindow());
    dialog.exec();
}

void QtUpdateDialogs::showNotice(const UpdateNotice& notice) {
    std::unique_ptr<QMessageBox> box(makeUpdateNoticeBox(notice, QApplication::activeWindow()));
    box->exec();
}

bool DesktopLinkOpener::open(const QUrl& link) {
    return isOpenableLink(link) && QDesktopServices::openUrl(link);
}

std::unique_ptr<Updater> makeApplicationUpdater(PreferenceManager& preferences) {
    return std::make_unique<FeedUpdater>(preferences, std::make_shared<QtUpdateDialogs>(),
                                         std::make_shared<DesktopLinkOpener>());
}

}  // namespace corvelian
