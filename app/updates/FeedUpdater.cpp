/*
 * Runs the update check from the timer to the dialog. scheduleNext() arms timer_ for the next
 * automatic check; the timer or the user calls check(), which starts a FeedReader; finishCheck()
 * takes its outcome and queues present(), after which scheduleNext() is called again. reader_ is
 * set while a read runs and presenting_ while its answer is shown, and either keeps a second check
 * from starting. Automatic checks need start() first and then a call that arms the timer, such as
 * checkForUpdatesInBackground(); a check on demand needs neither.
 */
#include "app/updates/FeedUpdater.h"

#include "app/common/AppVersion.h"
#include "app/common/Log.h"
#include "app/common/PreferenceManager.h"
#include "app/updates/LinkOpener.h"
#include "app/updates/UpdateOfferModel.h"
#include "app/updates/VersionCompare.h"
#include "corvelian/UpdateFeed.h"

#include <QDateTime>
#include <QPointer>
#include <QSysInfo>
#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace corvelian {

namespace {

qint64 nowMilliseconds() {
    return QDateTime::currentMSecsSinceEpoch();
}

// A reason as the end of a sentence: without a stop of its own.
QString clause(QString reason) {
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

}  // namespace

QString buildUpdateFeedAddress() {
    return QString::fromUtf8(kUpdateFeedAddress).trimmed();
}

FeedUpdaterOptions currentFeedUpdaterOptions() {
    FeedUpdaterOptions options;
    options.buildFeedAddress = buildUpdateFeedAddress();
    options.currentBuild = appBuild();
    options.currentVersion = appVersion();
    options.systemVersion = QSysInfo::productVersion();
    return options;
}

FeedUpdater::FeedUpdater(PreferenceManager& preferences, DialogService& dialogs, std::shared_ptr<LinkOpener> links,
                         FeedUpdaterOptions options, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      dialogs_(dialogs),
      links_(std::move(links)),
      options_(std::move(options)) {
    network_.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!automaticChecksOn()) return;
        // Nothing could be asked (no feed): try again an interval later.
        if (!check(Mode::background)) timer_.start(static_cast<int>(std::min<qint64>(intervalMilliseconds(), INT_MAX)));
    });
    // Only this key touches the timer; the feed address and the beta setting are read anew when a
    // check needs them.
    connect(&preferences_, &PreferenceManager::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(preferenceKeys::enablesAutomaticUpdates)) scheduleNext();
    });
}

// Left to QObject's destructor, which deletes children after the members are gone, the reader
// would outlive network_.
FeedUpdater::~FeedUpdater() {
    // The read goes before the network manager that holds its reply.
    delete reader_;
    checking_.reset();
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool value) {
    settings_.automaticallyChecksForUpdates = value;
    scheduleNext();
}

void FeedUpdater::setUpdateCheckInterval(double seconds) {
    settings_.updateCheckInterval = seconds;
    scheduleNext();
}

// A setting of spaces alone counts as none, so the build's address is used.
QString FeedUpdater::feedAddress() const {
    const QString own = preferences_.updateFeedURL().value_or(QString()).trimmed();
    return own.isEmpty() ? options_.buildFeedAddress : own;
}

void FeedUpdater::start() {
    const QString address = feedAddress();
    // No address is no error at the start: an automatic check then finds nothing to ask, and one
    // on demand says that there is no feed.
    if (address.isEmpty()) {
        started_ = true;
        return;
    }
    // Thrown before started_ is set, so scheduleNext() goes on planning nothing.
    if (const auto refused = refusedFeedAddress(QUrl(address)))
        throw std::runtime_error(QStringLiteral("the update feed cannot be read: %1").arg(*refused).toStdString());
    started_ = true;
}

std::optional<qint64> FeedUpdater::millisecondsToNextCheck() const {
    if (!timer_.isActive()) return std::nullopt;
    return timer_.remainingTime();
}

// Asks nothing by itself: an overdue check gets a wait of 0 and runs from the timer, on a later
// turn of the event loop.
void FeedUpdater::checkForUpdatesInBackground() {
    scheduleNext();
}

void FeedUpdater::checkForUpdates() {
    check(Mode::onDemand);
}

void FeedUpdater::cancelCheck() {
    checking_.reset();
    if (!reader_) return;
    // The reader is cut off and cleared before scheduleNext(), which plans nothing while reader_
    // is set. The time of the cancelled check stays recorded, so the next automatic one counts its
    // interval from there.
    reader_->disconnect(this);
    reader_->deleteLater();
    reader_ = nullptr;
    onDemand_ = false;
    scheduleNext();
    emit checkFinished();
}

void FeedUpdater::showChecking() {
    if (checking_) return;
    // The window's "Cancel" is answered once its click has unwound.
    checking_ = dialogs_.showUpdateCheck(
        [guard = QPointer<FeedUpdater>(this)] {
            // The guard turns a click that comes after the updater is gone into nothing.
            if (guard) QMetaObject::invokeMethod(guard.data(), &FeedUpdater::cancelCheck, Qt::QueuedConnection);
        },
        nullptr);
}

bool FeedUpdater::automaticChecksOn() const {
    return settings_.automaticallyChecksForUpdates && preferences_.enablesAutomaticUpdates();
}

qint64 FeedUpdater::intervalMilliseconds() const {
    // At least a second, so that a check can never follow the last at once.
    const double seconds = std::isfinite(settings_.updateCheckInterval) ? settings_.updateCheckInterval : 86400.0;
    // An interval of 0.2 seconds becomes 1000 ms. The upper end, about 24.8 days, is the most that
    // the timer's int can hold.
    return std::clamp<qint64>(std::llround(seconds * 1000.0), 1000, qint64{INT_MAX});
}

void FeedUpdater::scheduleNext() {
    timer_.stop();
    if (!started_ || !automaticChecksOn() || reader_) return;
    qint64 last = 0;
    if (lastCheckMilliseconds_) {
        last = *lastCheckMilliseconds_;
    } else if (const auto stored = preferences_.lastUpdateCheckTime()) {
        // A time in the future (a clock set back) counts as no check.
        if (*stored <= nowMilliseconds() / 1000) last = *stored * 1000;
    }
    // With the last check 20 hours ago and an interval of 86400 seconds, 4 hours are left
    // (14400000 ms). When no check is known, last is 0, the sum falls far below zero and the wait
    // becomes 0.
    const qint64 wait = std::clamp<qint64>(last + intervalMilliseconds() - nowMilliseconds(), 0, INT_MAX);
    timer_.start(static_cast<int>(wait));
}

bool FeedUpdater::check(Mode mode) {
    // The user is looking at the answer of the last check.
    if (presenting_) return true;
    if (reader_) {
        // A background check under way is shown like one on demand.
        if (mode == Mode::onDemand) {
            // finishCheck() reads the flag when the read ends, so the answer is then given as for
            // a check on demand.
            onDemand_ = true;
            showChecking();
        }
        return true;
    }
    const QString address = feedAddress();
    if (address.isEmpty()) {
        if (mode == Mode::onDemand) {
            dialogs_.showUpdateNotice(
                {UpdateNotice::Kind::noFeed, QStringLiteral("This build of Corvelian has no update feed."),
                 QStringLiteral("Set its address under Settings \u203A Updates \u203A \u201CUpdate feed\u201D.")},
                nullptr);
            emit checkFinished();
        }
        return false;
    }
    timer_.stop();
    onDemand_ = mode == Mode::onDemand;
    // Recorded before the answer is known: a failed or cancelled check counts too, and the next
    // automatic one waits a full interval.
    lastCheckMilliseconds_ = nowMilliseconds();
    preferences_.setLastUpdateCheckTime(*lastCheckMilliseconds_ / 1000);

    FeedRequest request;
    // The address is not tested here: read() reports a refused one through finished(), like other
    // failures.
    request.address = QUrl(address);
    request.userAgent = settings_.userAgentString.value_or(QStringLiteral("Corvelian/") + options_.currentVersion);
    request.headers = settings_.httpHeaders.value_or(QMap<QString, QString>{});
    request.limits = options_.limits;
    reader_ = new FeedReader(network_, this);
    connect(reader_, &FeedReader::finished, this, &FeedUpdater::finishCheck);
    // Shown before the read starts: a first read readies Qt's network layer first.
    if (onDemand_) showChecking();
    reader_->read(request);
    return true;
}

void FeedUpdater::finishCheck(const FeedOutcome& outcome) {
    checking_.reset();
    // Deleted later, as this runs inside the reader's own signal.
    reader_->deleteLater();
    reader_ = nullptr;
    const bool onDemand = onDemand_;
    onDemand_ = false;
    // The dialogs wait for the user: shown once the read has unwound.
    QMetaObject::invokeMethod(
        this,
        [this, outcome, onDemand] {
            // While a dialog waits, the event loop can still bring a timeout or a command; check()
            // then starts nothing. The next check is planned only after the answer.
            presenting_ = true;
            present(outcome, onDemand);
            presenting_ = false;
            scheduleNext();
            emit checkFinished();
        },
        Qt::QueuedConnection);
}

void FeedUpdater::present(const FeedOutcome& outcome, bool onDemand) {
    if (outcome.error) {
        const QString sentence = QStringLiteral("The update feed could not be read: %1.").arg(clause(*outcome.error));
        if (onDemand) {
            dialogs_.showUpdateNotice({UpdateNotice::Kind::failure, sentence, QString()}, nullptr);
        } else {
            logging::logWarning(LogChannel::Updater, ("Background update check failed. " + sentence).toStdString(),
                                __func__, __LINE__);
        }
        return;
    }
    ReleaseCriteria criteria;
    criteria.currentBuild = options_.currentBuild;
    criteria.systemVersion = options_.systemVersion;
    criteria.includePreReleases = preferences_.enablesBetaUpdates();
    const std::optional<Release> offered = offeredRelease(outcome.releases, criteria);
    if (!offered) {
        if (onDemand) {
            dialogs_.showUpdateNotice(
                {UpdateNotice::Kind::upToDate, QStringLiteral("You're up to date!"),
                 QStringLiteral("Corvelian %1 is the newest version available.").arg(options_.currentVersion)},
                nullptr);
        }
        return;
    }
    const auto skipped = preferences_.skippedUpdateVersion();
    // Only a background check heeds the skip; asking by hand offers the version again. A stored
    // text that is no version number skips nothing.
    if (!onDemand && skipped && compareVersions(*skipped, offered->build) == 0 && isVersionNumber(*skipped)) return;
    UpdateOfferModel model(*offered, options_.currentVersion, *links_);
    dialogs_.showUpdateOffer(model, nullptr);
    // The choice is read once the dialog call has returned. The build is stored, not the version
    // text, since builds are what the test above compares.
    if (model.choice() == UpdateOfferModel::Choice::skip) preferences_.setSkippedUpdateVersion(offered->build);
}

}  // namespace corvelian
