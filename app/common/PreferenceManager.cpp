/*
 * Reads and writes the application's preferences through a replaceable store. A getter fetches the
 * raw value, passes it to a converter that returns nothing for an unsuitable type or range, and
 * then supplies a default or passes the absence on. A setter turns its value into a storable form
 * and calls write, which stores or removes it and sends the signals. One shared manager is made on
 * first use, or earlier by makeShared with a chosen store.
 */
#include "app/common/PreferenceManager.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>
#include <QThread>
#include <QVariantList>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

namespace corvelian {

namespace {

namespace keys = preferenceKeys;

// ---- Reading: turn what the store holds into a value of the key's type, or nothing.
// Values written here come back with their own types from the memory store; the
// settings file gives most of them back as text.

bool isIntegerType(int typeId) {
    switch (typeId) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
    }
}

bool isRealType(int typeId) {
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

// Any nonzero number is true, but of texts only "true", "false", "1" and "0" count, whatever their
// case or outer spaces. A text such as "yes" or "2" gives nothing, and the getter's default
// applies.
std::optional<bool> toBool(const QVariant& v) {
    const int type = v.typeId();
    if (type == QMetaType::Bool) return v.toBool();
    if (isIntegerType(type)) return v.toLongLong() != 0;
    if (isRealType(type)) return v.toDouble() != 0;
    if (type == QMetaType::QString) {
        const QString text = v.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
        if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
    }
    return std::nullopt;
}

std::optional<double> toDouble(const QVariant& v) {
    const int type = v.typeId();
    if (isIntegerType(type) || isRealType(type)) return v.toDouble();
    if (type == QMetaType::QString) {
        bool ok = false;
        const double value = v.toString().trimmed().toDouble(&ok);  // C locale
        if (ok) return value;
    }
    return std::nullopt;
}

std::optional<qint64> toInteger(const QVariant& v) {
    const int type = v.typeId();
    if (type == QMetaType::Bool) return v.toBool() ? 1 : 0;
    if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
        const qulonglong value = v.toULongLong();
        // A larger value would turn negative in the cast, so it is refused instead.
        if (value > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return std::nullopt;
        return static_cast<qint64>(value);
    }
    if (isIntegerType(type)) return v.toLongLong();
    if (type == QMetaType::QString) {
        bool ok = false;
        const qint64 value = v.toString().trimmed().toLongLong(&ok);
        if (ok) return value;
    }
    // A whole number held as a real ("5.0" in a hand-edited file).
    if (const auto real = toDouble(v); real && std::trunc(*real) == *real && std::fabs(*real) < 9.0e18) {
        // The bound of 9.0e18 lies below 2^63 (about 9.22e18), so this cast cannot overflow. "5.5"
        // fails the trunc test, infinity the bound, and NaN the comparison with itself.
        return static_cast<qint64>(*real);
    }
    return std::nullopt;
}

// Halfway between the largest float and 2^128: a finite real of at least this size
// rounds to infinity as a float. Smaller ones, such as the shortest text of the
// largest float (3.4028235e+38, a little above it), round to a finite float.
constexpr double kFloatOverflow = 0x1.ffffffp+127;

// A single-precision value; a finite real that would become infinite is none.
std::optional<float> toFloat(const QVariant& v) {
    const auto value = toDouble(v);
    if (!value) return std::nullopt;
    // Only a finite value can be refused here: an infinity or NaN held as such passes through as a
    // float. "1e39" is finite as a double but too large, so it gives nothing.
    if (std::isfinite(*value) && std::fabs(*value) >= kFloatOverflow) return std::nullopt;
    return static_cast<float>(*value);
}

// Numbers are not turned into text; a value of another type counts as absent.
std::optional<QString> toText(const QVariant& v) {
    if (v.typeId() == QMetaType::QString) return v.toString();
    return std::nullopt;
}

std::optional<QUuid> toUuid(const QVariant& v) {
    if (v.typeId() == QMetaType::QUuid) return v.toUuid();
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    const QString text = v.toString().trimmed();
    const QUuid uuid = QUuid::fromString(text);
    // A text that is no UUID parses to the nil UUID; only the nil UUID's own text may.
    if (uuid.isNull() && text != QUuid().toString(QUuid::WithoutBraces) && text != QUuid().toString()) {
        return std::nullopt;
    }
    return uuid;
}

std::optional<QUrl> toUrl(const QVariant& v) {
    QUrl url;
    if (v.typeId() == QMetaType::QUrl) {
        url = v.toUrl();
    } else if (v.typeId() == QMetaType::QString) {
        // Strict parsing makes a malformed address invalid, where the tolerant mode would try to
        // repair it.
        url = QUrl(v.toString(), QUrl::StrictMode);
    } else {
        return std::nullopt;
    }
    // An empty address counts as none, so the getters do not return a URL without content.
    if (!url.isValid() || url.isEmpty()) return std::nullopt;
    return url;
}

// A list of texts. The settings file reads back an empty list as an empty
// text and a list of one text as that text.
std::optional<QStringList> toTextList(const QVariant& v) {
    const int type = v.typeId();
    if (type == QMetaType::QStringList) return v.toStringList();
    if (type == QMetaType::QString) {
        if (v.toString().isEmpty()) return QStringList();
        return QStringList{v.toString()};
    }
    if (type != QMetaType::QVariantList) return std::nullopt;
    QStringList texts;
    for (const QVariant& item : v.toList()) {
        // One item that is not text refuses the whole list, so a damaged list is not passed on
        // with entries silently left out.
        if (item.typeId() != QMetaType::QString) return std::nullopt;
        texts.append(item.toString());
    }
    return texts;
}

// Text is not taken for bytes, so the value must come back from the store as a byte array.
std::optional<QByteArray> toBytes(const QVariant& v) {
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return std::nullopt;
}

std::optional<std::vector<float>> toFloatArray(const QVariant& v) {
    QVariantList items;
    const int type = v.typeId();
    if (type == QMetaType::QVariantList) {
        items = v.toList();
    } else if (type == QMetaType::QStringList) {
        // A list of texts is how several numbers may come back from the settings file; toFloat
        // parses each one below.
        for (const QString& text : v.toStringList())
            items.append(text);
    } else if (type == QMetaType::QString) {
        // The settings file reads back an empty list as an empty text, and a list of
        // one number as that number's text.
        if (!v.toString().trimmed().isEmpty()) items.append(v);
    } else {
        return std::nullopt;
    }
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(items.size()));
    for (const QVariant& item : items) {
        const auto value = toFloat(item);
        // One unreadable number discards the array, so the getter falls back to its complete
        // default rather than to a range with a bound missing.
        if (!value) return std::nullopt;
        values.push_back(*value);
    }
    // An empty list gives an empty array, which is a value: the getter returns it and does not use
    // its default.
    return values;
}

// The code of an enumeration with codes 0 to last, or nothing.
std::optional<int> toCode(const QVariant& v, int last) {
    const auto value = toInteger(v);
    // The bound last is itself allowed. The comparison is made in 64 bits, before narrowing:
    // 4294967296 is refused here, whereas cut to 32 bits it would pass as code 0.
    if (!value || *value < 0 || *value > last) return std::nullopt;
    return static_cast<int>(*value);
}

// ---- Writing.

// A single-precision value is stored as the double nearest its shortest decimal
// text, so the settings file reads "0.2" rather than "0.20000000298023224"; it
// reads back as the same float.
double storedFloat(float value) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same float. It
    // adds no terminating NUL, so the end is taken from written.ptr. For 0.2f the text is "0.2",
    // the double nearest to it is stored, and the cast back gives 0.2f again.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double decimal = 0;
    if (written.ec == std::errc() && std::from_chars(buffer, written.ptr, decimal).ec == std::errc() &&
        static_cast<float>(decimal) == value) {
        return decimal;
    }
    // Reached when the decimal does not lead back to the same float, as with NaN, which equals
    // nothing. Widening a float to double is exact.
    return static_cast<double>(value);
}

// An empty array becomes a valid, empty list, so write stores it and does not remove the key.
QVariant storedFloatArray(const std::vector<float>& values) {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (float value : values)
        list.append(storedFloat(value));
    return list;
}

QVariant storedUuid(const std::optional<QUuid>& value) {
    // An invalid QVariant tells write to remove the key. storedUrl and storedOptional mark a
    // missing value in the same way.
    if (!value) return {};
    return value->toString(QUuid::WithoutBraces).toUpper();
}

QVariant storedUrl(const std::optional<QUrl>& value) {
    if (!value) return {};
    // Full encoding matches the strict parsing in toUrl: a space in a folder name is stored as
    // %20.
    return value->toString(QUrl::FullyEncoded);
}

template <typename T>
QVariant storedOptional(const std::optional<T>& value) {
    if (!value) return {};
    return QVariant::fromValue(*value);
}

// The highest codes toCode accepts for these three preferences. When a method or colour is added,
// its bound must rise too, or the new code would be stored but read back as the default.
constexpr int kLastCompressionCode = 4;
constexpr int kLastSimplifyMethodCode = 7;
constexpr int kLastColorCode = 7;

// Guards the making of the shared manager; once it exists, shared() reads the atomic pointer
// alone.
std::mutex gSharedMutex;
std::atomic<PreferenceManager*> gShared{nullptr};

// The caller must hold gSharedMutex and have found gShared empty, otherwise a second manager would
// replace the first while others still refer to it.
PreferenceManager* makeSharedLocked(std::shared_ptr<PreferenceStore> store) {
    // Lives until the process ends, in the application's main thread.
    auto* manager = new PreferenceManager(std::move(store));
    // The first use may come from a worker thread, for instance through a log message. Queued
    // signals are delivered in the thread an object belongs to, so the manager is moved to the
    // application's. Without an application object it stays in the thread that made it.
    if (auto* app = QCoreApplication::instance(); app && app->thread() != QThread::currentThread()) {
        manager->moveToThread(app->thread());
    }
    // Published only after the move; the release order pairs with the acquire in shared(), so
    // another thread sees a finished object.
    gShared.store(manager, std::memory_order_release);
    return manager;
}

}  // namespace

// The store must not be null, since read and write use it unchecked.
PreferenceManager::PreferenceManager(std::shared_ptr<PreferenceStore> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {}

PreferenceManager& PreferenceManager::shared() {
    if (auto* manager = gShared.load(std::memory_order_acquire)) return *manager;
    std::lock_guard lock(gSharedMutex);
    // Another thread may have made the manager while this one waited for the lock.
    if (auto* manager = gShared.load(std::memory_order_acquire)) return *manager;
    return *makeSharedLocked(std::make_shared<SettingsPreferenceStore>());
}

// Has an effect only before the first use of shared(), which includes a first log message that
// binds the gate. Later calls return false and leave the existing manager and its store in place.
bool PreferenceManager::makeShared(std::shared_ptr<PreferenceStore> store) {
    std::lock_guard lock(gSharedMutex);
    if (gShared.load(std::memory_order_acquire)) return false;
    makeSharedLocked(std::move(store));
    return true;
}

void PreferenceManager::notifyWillChange() {
    // Queued, so changed is emitted from the event loop. For a setter called on the manager's own
    // thread that is after write has finished, and listeners read the new value although the call
    // comes before the store is touched.
    QMetaObject::invokeMethod(this, &PreferenceManager::changed, Qt::QueuedConnection);
}

// The old value is not compared, so setting the same value again sends the signals again.
// Announce::no leaves out only changed; valueChanged is emitted in either case.
void PreferenceManager::write(const char* key, const QVariant& value, Announce announce) {
    if (announce == Announce::yes) notifyWillChange();
    const QString name = QString::fromLatin1(key);
    if (value.isValid()) {
        store_->setValue(name, value);
    } else {
        store_->remove(name);
    }
    // Checked after a removal as well as after a write. valueChanged follows even when an error
    // was reported, so it does not prove that the value reached the disc.
    if (const QString error = store_->writeError(); !error.isEmpty()) emit writeFailed(error);
    emit valueChanged(name);
}

QString PreferenceManager::settingsSetAside() const {
    return store_->setAsideNotice();
}

// An invalid QVariant matches no type the converters accept, so a key without a value ends in the
// getter's default or in nullopt.
QVariant PreferenceManager::read(const char* key) const {
    return store_->value(QString::fromLatin1(key));
}

std::optional<QUuid> PreferenceManager::installationID() const {
    return toUuid(read(keys::installationID));
}
void PreferenceManager::setInstallationID(const std::optional<QUuid>& value) {
    write(keys::installationID, storedUuid(value));
}

std::optional<QUuid> PreferenceManager::userID() const {
    return toUuid(read(keys::userID));
}
void PreferenceManager::setUserID(const std::optional<QUuid>& value) {
    write(keys::userID, storedUuid(value));
}

std::optional<QString> PreferenceManager::userName() const {
    return toText(read(keys::userName));
}
void PreferenceManager::setUserName(const std::optional<QString>& value) {
    // The name is stored without the general changed signal; a listener that needs it must use
    // valueChanged.
    write(keys::userName, storedOptional(value), Announce::no);
}

qint64 PreferenceManager::lastVersion() const {
    // A missing or unreadable version reads as 0, so callers cannot tell it from a stored 0.
    return toInteger(read(keys::lastVersion)).value_or(0);
}
void PreferenceManager::setLastVersion(qint64 value) {
    write(keys::lastVersion, QVariant::fromValue(value));
}

bool PreferenceManager::enablesAutomaticUpdates() const {
    return toBool(read(keys::enablesAutomaticUpdates)).value_or(true);
}
void PreferenceManager::setEnablesAutomaticUpdates(bool value) {
    write(keys::enablesAutomaticUpdates, value);
}

bool PreferenceManager::enablesBetaUpdates() const {
    return toBool(read(keys::enablesBetaUpdates)).value_or(false);
}
void PreferenceManager::setEnablesBetaUpdates(bool value) {
    write(keys::enablesBetaUpdates, value);
}

bool PreferenceManager::enablesAsynchronousSaving() const {
    return toBool(read(keys::enablesAsynchronousSaving)).value_or(false);
}
void PreferenceManager::setEnablesAsynchronousSaving(bool value) {
    write(keys::enablesAsynchronousSaving, value);
}

bool PreferenceManager::enablesAutosaveInPlace() const {
    return toBool(read(keys::enablesAutosaveInPlace)).value_or(false);
}
void PreferenceManager::setEnablesAutosaveInPlace(bool value) {
    write(keys::enablesAutosaveInPlace, value);
}

double PreferenceManager::autosavingDelay() const {
    return toDouble(read(keys::autosavingDelay)).value_or(0.0);
}
void PreferenceManager::setAutosavingDelay(double value) {
    write(keys::autosavingDelay, value);
}

std::optional<QUrl> PreferenceManager::projectLastLoaded() const {
    return toUrl(read(keys::projectLastLoaded));
}
void PreferenceManager::setProjectLastLoaded(const std::optional<QUrl>& value) {
    write(keys::projectLastLoaded, storedUrl(value));
}

std::optional<QUrl> PreferenceManager::scriptsDirectory() const {
    return toUrl(read(keys::scriptsDirectory));
}
void PreferenceManager::setScriptsDirectory(const std::optional<QUrl>& value) {
    write(keys::scriptsDirectory, storedUrl(value));
}

std::optional<QByteArray> PreferenceManager::scriptsDirectoryBookmark() const {
    return toBytes(read(keys::scriptsDirectoryBookmark));
}
void PreferenceManager::setScriptsDirectoryBookmark(const std::optional<QByteArray>& value) {
    write(keys::scriptsDirectoryBookmark, storedOptional(value), Announce::no);
}

ReportingLevel PreferenceManager::reportingLevel() const {
    if (const auto level = toCode(read(keys::reportingLevel), code(ReportingLevel::none))) {
        // Dereferenced without a check, so the range given to toCode must stay within what
        // reportingLevelFromCode accepts.
        return *reportingLevelFromCode(*level);
    }
    return ReportingLevel::debug;
}
void PreferenceManager::setReportingLevel(ReportingLevel value) {
    write(keys::reportingLevel, code(value));
    // Sent after the write and carrying the value itself, so the log gate takes over the new level
    // without reading the store, even if the store reported an error.
    emit reportingLevelChanged(value);
}

bool PreferenceManager::keepCompressedData() const {
    return toBool(read(keys::keepCompressedData)).value_or(true);
}
void PreferenceManager::setKeepCompressedData(bool value) {
    write(keys::keepCompressedData, value);
}

int PreferenceManager::compressionMethod() const {
    return toCode(read(keys::compressionMethod), kLastCompressionCode).value_or(1);
}
// The code is stored unchecked and judged on reading: after setCompressionMethod(9) the getter
// returns 1, because 9 lies above kLastCompressionCode.
void PreferenceManager::setCompressionMethod(int code) {
    write(keys::compressionMethod, code);
}

PlotTheme PreferenceManager::plotTheme() const {
    // toCode admits 0 to 3, exactly the codes for which plotThemeFromCode returns a theme, so the
    // dereference always finds one.
    if (const auto theme = toCode(read(keys::plotTheme), code(PlotTheme::none))) return *plotThemeFromCode(*theme);
    return PlotTheme::black;
}
void PreferenceManager::setPlotTheme(PlotTheme value) {
    write(keys::plotTheme, code(value));
}

int PreferenceManager::plotSimplifyMethod() const {
    // Codes 0 to 7 are returned as stored; anything else, such as 8 or a text that is no number,
    // gives 5.
    return toCode(read(keys::plotSimplifyMethod), kLastSimplifyMethodCode).value_or(5);
}
void PreferenceManager::setPlotSimplifyMethod(int code) {
    write(keys::plotSimplifyMethod, code);
}

int PreferenceManager::colorCode() const {
    return toCode(read(keys::colorCode), kLastColorCode).value_or(0);
}
void PreferenceManager::setColorCode(int code) {
    write(keys::colorCode, code);
}

std::optional<QByteArray> PreferenceManager::importSourceBookmark() const {
    return toBytes(read(keys::importSourceBookmark));
}
void PreferenceManager::setImportSourceBookmark(const std::optional<QByteArray>& value) {
    write(keys::importSourceBookmark, storedOptional(value), Announce::no);
}

std::optional<QUrl> PreferenceManager::importDataSource() const {
    return toUrl(read(keys::importDataSource));
}
void PreferenceManager::setImportDataSource(const std::optional<QUrl>& value) {
    write(keys::importDataSource, storedUrl(value));
}

float PreferenceManager::importMass() const {
    // The default also replaces a stored value that is no number or too large for a float. Zero
    // and negative numbers are returned as they are; the other import numbers follow the same
    // rule.
    return toFloat(read(keys::importMass)).value_or(100.0f);
}
void PreferenceManager::setImportMass(float value) {
    write(keys::importMass, storedFloat(value));
}

float PreferenceManager::importAccelerationVoltage() const {
    return toFloat(read(keys::importAccelerationVoltage)).value_or(2500.0f);
}
void PreferenceManager::setImportAccelerationVoltage(float value) {
    write(keys::importAccelerationVoltage, storedFloat(value));
}

float PreferenceManager::importReflectronVoltage() const {
    return toFloat(read(keys::importReflectronVoltage)).value_or(2600.0f);
}
void PreferenceManager::setImportReflectronVoltage(float value) {
    write(keys::importReflectronVoltage, storedFloat(value));
}

float PreferenceManager::importEnergyStep() const {
    return toFloat(read(keys::importEnergyStep)).value_or(0.2f);
}
void PreferenceManager::setImportEnergyStep(float value) {
    // storedFloat keeps the decimal short in the settings file, so a step of 0.2f is stored as 0.2
    // and reads back unchanged.
    write(keys::importEnergyStep, storedFloat(value));
}

float PreferenceManager::importAzimuthStep() const {
    return toFloat(read(keys::importAzimuthStep)).value_or(5.0f);
}
void PreferenceManager::setImportAzimuthStep(float value) {
    write(keys::importAzimuthStep, storedFloat(value));
}

float PreferenceManager::importElevationStep() const {
    return toFloat(read(keys::importElevationStep)).value_or(5.0f);
}
void PreferenceManager::setImportElevationStep(float value) {
    write(keys::importElevationStep, storedFloat(value));
}

std::vector<float> PreferenceManager::importUserTofRange() const {
    // The pair is used only when nothing readable is stored. The number of entries is not checked,
    // so a caller must look at the size before taking two bounds.
    return toFloatArray(read(keys::importUserTofRange)).value_or(std::vector<float>{0.0f, 6.93f});
}
void PreferenceManager::setImportUserTofRange(const std::vector<float>& value) {
    write(keys::importUserTofRange, storedFloatArray(value));
}

std::vector<float> PreferenceManager::importUserTauRange() const {
    return toFloatArray(read(keys::importUserTauRange)).value_or(std::vector<float>{0.95f, 1.05f});
}
void PreferenceManager::setImportUserTauRange(const std::vector<float>& value) {
    write(keys::importUserTauRange, storedFloatArray(value));
}

std::optional<QString> PreferenceManager::updateFeedURL() const {
    return toText(read(keys::updateFeedURL));
}
void PreferenceManager::setUpdateFeedURL(const std::optional<QString>& value) {
    write(keys::updateFeedURL, storedOptional(value));
}

std::optional<qint64> PreferenceManager::lastUpdateCheckTime() const {
    // Unlike lastVersion, a missing time stays distinct from a stored 0.
    return toInteger(read(keys::lastUpdateCheckTime));
}
void PreferenceManager::setLastUpdateCheckTime(const std::optional<qint64>& value) {
    write(keys::lastUpdateCheckTime, storedOptional(value));
}

std::optional<QString> PreferenceManager::skippedUpdateVersion() const {
    return toText(read(keys::skippedUpdateVersion));
}
void PreferenceManager::setSkippedUpdateVersion(const std::optional<QString>& value) {
    write(keys::skippedUpdateVersion, storedOptional(value));
}

QStringList PreferenceManager::recentDocuments() const {
    // The texts come back as stored, neither cleaned nor checked as paths; storedDocumentPaths
    // does that work.
    return toTextList(read(keys::recentDocuments)).value_or(QStringList());
}
void PreferenceManager::setRecentDocuments(const QStringList& paths) {
    // An empty list is a valid value, so the key is kept. A list of one path may come back from
    // the settings file as plain text, which toTextList turns into a list again.
    write(keys::recentDocuments, paths);
}

bool PreferenceManager::reopensDocumentsAtStart() const {
    return toBool(read(keys::reopensDocumentsAtStart)).value_or(true);
}
void PreferenceManager::setReopensDocumentsAtStart(bool value) {
    write(keys::reopensDocumentsAtStart, value);
}

QStringList PreferenceManager::openDocuments() const {
    return toTextList(read(keys::openDocuments)).value_or(QStringList());
}
void PreferenceManager::setOpenDocuments(const QStringList& paths) {
    write(keys::openDocuments, paths);
}

std::optional<QString> PreferenceManager::currentOpenDocument() const {
    return toText(read(keys::currentOpenDocument));
}
void PreferenceManager::setCurrentOpenDocument(const std::optional<QString>& path) {
    // Passing nullopt removes the key, so the getter then returns nullopt rather than an empty
    // path.
    write(keys::currentOpenDocument, storedOptional(path));
}

std::optional<QByteArray> PreferenceManager::windowGeometry() const {
    // The bytes are handed back without a look at their content; the caller must be ready for a
    // state it cannot restore.
    return toBytes(read(keys::windowGeometry));
}
void PreferenceManager::setWindowGeometry(const std::optional<QByteArray>& value) {
    write(keys::windowGeometry, storedOptional(value));
}

std::optional<QByteArray> PreferenceManager::sidebarState() const {
    return toBytes(read(keys::sidebarState));
}
void PreferenceManager::setSidebarState(const std::optional<QByteArray>& value) {
    write(keys::sidebarState, storedOptional(value));
}

}  // namespace corvelian
