/*
 * Copies the settings out of the preference manager at construction, hands them to the settings
 * window, and writes them back as they change. Most setters take the value, emit the change signal
 * and then call the matching store method, so a slot on the signal runs before the preferences
 * hold the new value. Some store methods compare with the last value they passed on and skip a
 * repeat; others write at each call. The update feed takes its own path, with a check and a
 * refusal text ahead of the write. The picker methods translate between row numbers and the values
 * held, then go through the ordinary setters.
 */
#include "app/viewmodels/PreferenceViewModel.h"

#include "app/updates/FeedReader.h"

#include "Tessel/FileName.h"
#include "app/common/Bookmark.h"
#include "app/common/PlotThemeNotification.h"
#include "app/common/PreferenceManager.h"
#include "platform/Compression.h"

#include <algorithm>
#include <array>

namespace corvelian {

// Trailing separators are cut first because the section after the last "/" would otherwise be
// empty: "/home/scripts/" becomes "/home/scripts" and then "scripts". The size check keeps a lone
// "/" from being cut, and its last section is empty, so the root folder has no name. Without a
// folder the result is empty too.
QString folderDisplayName(const std::optional<QUrl>& folder) {
    if (!folder) return QString();
    const QString path = folder->isLocalFile() ? folder->toLocalFile() : folder->path();
    // The last path component, also when the path ends with a separator.
    QString component = path;
    while (component.size() > 1 && component.endsWith(QLatin1Char('/'))) component.chop(1);
    component = component.section(QLatin1Char('/'), -1);
    return QString::fromStdString(tessel::baseNameWithoutExtension(component.toStdString()));
}

// Initialisers read members set before them: the folder's name comes from scriptsDirectory_, and
// storedReopensDocumentsAtStart_ from reopensDocumentsAtStart_, so the declaration order in the
// class has to stay. That last one starts equal to the held value, which is why reopening
// documents is not written until it changes. The connection is made after the first writes, so
// these do not run the handler.
PreferenceViewModel::PreferenceViewModel(PreferenceManager& preferences, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      userName_(preferences.userName().value_or(QString())),
      automaticallyChecksForUpdates_(preferences.enablesAutomaticUpdates()),
      enablesBetaUpdates_(preferences.enablesBetaUpdates()),
      updateFeed_(preferences.updateFeedURL().value_or(QString())),
      plotTheme_(preferences.plotTheme()),
      reportingLevel_(preferences.reportingLevel()),
      compressionMethod_(preferences.compressionMethod()),
      keepCompressedData_(preferences.keepCompressedData()),
      reopensDocumentsAtStart_(preferences.reopensDocumentsAtStart()),
      scriptsDirectory_(preferences.scriptsDirectory()),
      scriptsDirectoryName_(folderDisplayName(scriptsDirectory_)),
      storedReopensDocumentsAtStart_(reopensDocumentsAtStart_) {
    // Each write-back receives the current value once now, in this order.
    storeUserName();
    storeAutomaticallyChecksForUpdates();
    storeEnablesBetaUpdates();
    storeKeepCompressedData();
    storeCompressionMethod();
    storePlotTheme();
    storeReportingLevel();
    storeScriptsDirectory();
    // The data view's theme switch stores the theme too: the picker follows it.
    connect(&preferences_, &PreferenceManager::valueChanged, this, [this](const QString& key) {
        if (key != QLatin1String(preferenceKeys::plotTheme)) return;
        const PlotTheme stored = preferences_.plotTheme();
        // setPlotTheme has already put its value in plotTheme_ when it stores it, so a change that
        // started here ends at this comparison and does not signal twice. A theme stored elsewhere
        // is taken over directly, without storePlotTheme, so it is neither written nor posted
        // again.
        if (stored == plotTheme_) return;
        plotTheme_ = stored;
        emit plotThemeChanged();
    });
}

void PreferenceViewModel::setUserName(const QString& value) {
    userName_ = value;
    emit userNameChanged();
    storeUserName();
}

void PreferenceViewModel::setAutomaticallyChecksForUpdates(bool value) {
    automaticallyChecksForUpdates_ = value;
    emit automaticallyChecksForUpdatesChanged();
    storeAutomaticallyChecksForUpdates();
}

void PreferenceViewModel::setEnablesBetaUpdates(bool value) {
    enablesBetaUpdates_ = value;
    emit enablesBetaUpdatesChanged();
    storeEnablesBetaUpdates();
}

void PreferenceViewModel::setUpdateFeed(const QString& value) {
    const QString address = value.trimmed();
    // The comparison is made after trimming, so spaces around the held address count as no change.
    if (address == updateFeed_) return;
    setUpdateFeedRefusal(QString());
    updateFeed_ = address;
    emit updateFeedChanged();
    preferences_.setUpdateFeedURL(address.isEmpty() ? std::nullopt : std::optional<QString>(address));
}

// An empty entry skips the check, since it selects the build's feed. A refused address leaves
// updateFeed_ and the preferences as they were. The refusal is set or cleared before setUpdateFeed
// runs, because that method returns early for the address already held: typing the old address
// again after a refused one must still remove the message.
void PreferenceViewModel::enterUpdateFeed(const QString& typed) {
    const QString address = typed.trimmed();
    const auto refused = address.isEmpty() ? std::nullopt : refusedFeedAddress(QUrl(address));
    setUpdateFeedRefusal(refused ? tr("The update feed cannot be read: %1.").arg(*refused) : QString());
    if (!refused) setUpdateFeed(address);
}

void PreferenceViewModel::setUpdateFeedRefusal(const QString& value) {
    if (value == updateFeedRefusal_) return;
    updateFeedRefusal_ = value;
    emit updateFeedRefusalChanged();
}

void PreferenceViewModel::setPlotTheme(PlotTheme value) {
    plotTheme_ = value;
    emit plotThemeChanged();
    storePlotTheme();
}

void PreferenceViewModel::setReportingLevel(ReportingLevel value) {
    reportingLevel_ = value;
    emit reportingLevelChanged();
    storeReportingLevel();
}

// The code is taken without a range check; one that no option has is still held and stored, and
// compressionRow then gives -1.
void PreferenceViewModel::setCompressionMethod(int code) {
    compressionMethod_ = code;
    emit compressionMethodChanged();
    storeCompressionMethod();
}

void PreferenceViewModel::setKeepCompressedData(bool value) {
    keepCompressedData_ = value;
    emit keepCompressedDataChanged();
    storeKeepCompressedData();
}

void PreferenceViewModel::setReopensDocumentsAtStart(bool value) {
    reopensDocumentsAtStart_ = value;
    emit reopensDocumentsAtStartChanged();
    storeReopensDocumentsAtStart();
}

// Without a folder the held one is dropped and the signal sent, but storeScriptsDirectory returns
// at once, so the preferences and the shown name stay as they are.
void PreferenceViewModel::setScriptsDirectory(const std::optional<QUrl>& value) {
    scriptsDirectory_ = value;
    emit scriptsDirectoryChanged();
    storeScriptsDirectory();
}

void PreferenceViewModel::setScriptsDirectoryName(const QString& value) {
    // Setting the name already shown sends no signal, so the several paths that refresh the name
    // after a folder change cause at most one.
    if (scriptsDirectoryName_ == value) return;
    scriptsDirectoryName_ = value;
    emit scriptsDirectoryNameChanged();
}

QString PreferenceViewModel::storedScriptsDirectoryName() const {
    return folderDisplayName(scriptsDirectory_);
}

// The note depends only on whether the shown name differs from the held folder's name, so typing
// that name back removes it. With the folder "tools" held and "abc" typed, the note names "tools";
// with no folder held, it only points to the button.
QString PreferenceViewModel::scriptsDirectoryNote() const {
    const QString stored = storedScriptsDirectoryName();
    if (scriptsDirectoryName_ == stored) return {};
    return stored.isEmpty() ? tr("Typing a name chooses no folder: choose the scripts folder with the folder button.")
                            : tr("Typing a name chooses no folder: the scripts are read from \u201C%1\u201D, "
                                 "chosen before. Choose another folder with the folder button.")
                                  .arg(stored);
}

void PreferenceViewModel::setAlert(const std::optional<AppAlert>& value) {
    alert_ = value;
    emit alertChanged();
}

void PreferenceViewModel::chooseScriptsDirectory(const std::optional<QUrl>& folder) {
    if (!folder) return;
    setScriptsDirectory(folder);
    // The chosen folder's name replaces what was typed, also when it is the folder held.
    setScriptsDirectoryName(folderDisplayName(folder));
    // The folder is already set and stored here, so an exception while making or storing the
    // bookmark leads to the alert without undoing the choice.
    try {
        preferences_.setScriptsDirectoryBookmark(makeBookmark(*folder));
    } catch (const std::exception& error) {
        setAlert(AppAlert(QString::fromLatin1(alertTitles::failedToSetScriptsDirectory), error));
    }
}

FileDialogOptions PreferenceViewModel::scriptsDirectoryPanel() const {
    FileDialogOptions options;
    options.title = QStringLiteral("Python Scripts");
    if (scriptsDirectory_) options.directory = scriptsDirectory_->toLocalFile();
    return options;
}

void PreferenceViewModel::askForScriptsDirectory(DialogService& dialogs) {
    if (const std::optional<QString> path = dialogs.chooseDirectory(scriptsDirectoryPanel(), nullptr))
        chooseScriptsDirectory(QUrl::fromLocalFile(*path));
}

// storedUserName_ starts without a value, and an empty optional equals no string, so the
// constructor's call writes even an empty name. After that a repeat is skipped. The other
// optionals that start empty work the same way.
void PreferenceViewModel::storeUserName() {
    if (storedUserName_ == userName_) return;
    storedUserName_ = userName_;
    preferences_.setUserName(userName_);
}

void PreferenceViewModel::storeAutomaticallyChecksForUpdates() {
    preferences_.setEnablesAutomaticUpdates(automaticallyChecksForUpdates_);
}

void PreferenceViewModel::storeEnablesBetaUpdates() {
    preferences_.setEnablesBetaUpdates(enablesBetaUpdates_);
}

void PreferenceViewModel::storeKeepCompressedData() {
    if (storedKeepCompressedData_ == keepCompressedData_) return;
    storedKeepCompressedData_ = keepCompressedData_;
    preferences_.setKeepCompressedData(keepCompressedData_);
}

// The comparison value is filled in by the constructor. With false held at the start, setting
// false writes nothing, setting true writes, and going back to false writes again.
void PreferenceViewModel::storeReopensDocumentsAtStart() {
    if (storedReopensDocumentsAtStart_ == reopensDocumentsAtStart_) return;
    storedReopensDocumentsAtStart_ = reopensDocumentsAtStart_;
    preferences_.setReopensDocumentsAtStart(reopensDocumentsAtStart_);
}

void PreferenceViewModel::storeCompressionMethod() {
    if (storedCompressionMethod_ == compressionMethod_) return;
    storedCompressionMethod_ = compressionMethod_;
    preferences_.setCompressionMethod(compressionMethod_);
}

void PreferenceViewModel::storePlotTheme() {
    // The theme is stored before the notification is posted, so a receiver that reads the
    // preferences finds the new one.
    preferences_.setPlotTheme(plotTheme_);
    PlotThemeNotification::center().post(this);
}

void PreferenceViewModel::storeReportingLevel() {
    if (storedReportingLevel_ == reportingLevel_) return;
    storedReportingLevel_ = reportingLevel_;
    preferences_.setReportingLevel(reportingLevel_);
}

// A new folder also replaces whatever name was typed. Setting the folder written last returns
// before that, and the typed name stays; chooseScriptsDirectory therefore sets the name itself.
void PreferenceViewModel::storeScriptsDirectory() {
    if (!scriptsDirectory_ || storedScriptsDirectory_ == scriptsDirectory_) return;
    storedScriptsDirectory_ = scriptsDirectory_;
    preferences_.setScriptsDirectory(scriptsDirectory_);
    setScriptsDirectoryName(folderDisplayName(scriptsDirectory_));
}

namespace {

// The themes the picker offers, in its order.
constexpr std::array<PlotTheme, 2> pickedThemes = {PlotTheme::black, PlotTheme::white};

// The row of `value` among `options`; -1 when none shows it.
template <class Options, class Value>
int rowOf(const Options& options, const Value& value) {
    const auto found = std::find(options.begin(), options.end(), value);
    return found == options.end() ? -1 : static_cast<int>(found - options.begin());
}

// Guards the array access in the row setters: with two themes, rows 0 and 1 pass, while 2 and the
// -1 that rowOf returns do not.
template <class Options>
bool hasRow(const Options& options, int row) {
    return row >= 0 && row < static_cast<int>(options.size());
}

}  // namespace

// The titles follow the order of allCompressions, which compressionRow and setCompressionRow also
// index, so the three must keep using the same list.
QStringList PreferenceViewModel::compressionTitles() {
    QStringList titles;
    for (platform::Compression method : platform::allCompressions)
        titles << QString::fromLatin1(platform::description(method).data());
    return titles;
}

// The held value is an integer code, not a platform::Compression, so the methods are first turned
// into their raw codes in the same order. The position found there is the row.
int PreferenceViewModel::compressionRow() const {
    std::array<int, platform::allCompressions.size()> codes{};
    std::transform(platform::allCompressions.begin(), platform::allCompressions.end(), codes.begin(),
                   [](platform::Compression method) { return static_cast<int>(platform::rawValue(method)); });
    return rowOf(codes, compressionMethod_);
}

void PreferenceViewModel::setCompressionRow(int row) {
    if (hasRow(platform::allCompressions, row))
        setCompressionMethod(static_cast<int>(platform::rawValue(platform::allCompressions[static_cast<std::size_t>(row)])));
}

QStringList PreferenceViewModel::reportingLevelTitles() {
    QStringList titles;
    for (ReportingLevel level : sortedReportingLevels) titles << QString::fromLatin1(description(level).data());
    return titles;
}

int PreferenceViewModel::reportingLevelRow() const {
    return rowOf(sortedReportingLevels, reportingLevel_);
}

// Goes through setReportingLevel, so a picked row signals and stores like a value set directly.
void PreferenceViewModel::setReportingLevelRow(int row) {
    if (hasRow(sortedReportingLevels, row)) setReportingLevel(sortedReportingLevels[static_cast<std::size_t>(row)]);
}

QStringList PreferenceViewModel::plotThemeTitles() {
    QStringList titles;
    for (PlotTheme theme : pickedThemes) titles << QString::fromLatin1(description(theme).data());
    return titles;
}

// Gives -1 when the held theme is neither black nor white, as only these two are offered.
int PreferenceViewModel::plotThemeRow() const {
    return rowOf(pickedThemes, plotTheme_);
}

void PreferenceViewModel::setPlotThemeRow(int row) {
    if (hasRow(pickedThemes, row)) setPlotTheme(pickedThemes[static_cast<std::size_t>(row)]);
}

}  // namespace corvelian
