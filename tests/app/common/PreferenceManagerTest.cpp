/*
 * Checks how PreferenceManager reads, writes, stores and announces its values, first over a store
 * in memory and then over a settings file. A table holds one row per key with its default, a
 * sample write and the expected texts; the show overloads turn values of different types into
 * text, so one loop can test all rows. Further tests put raw values straight into the store to see
 * what the getters make of them, or look there at the form a setter leaves. The file tests read
 * through a fresh copy of the file, so that the values are parsed anew.
 */
#include "app/common/PreferenceManager.h"

#include "Tessel/NumberText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <QCoreApplication>
#include <QFile>
#include <QUrl>
#include <QUuid>

#include <cmath>
#include <csignal>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using corvelian::MemoryPreferenceStore;
using corvelian::PlotTheme;
using corvelian::PreferenceManager;
using corvelian::ReportingLevel;

namespace {

// Every value as comparable text.
std::string show(bool v) {
    return v ? "true" : "false";
}
std::string show(qint64 v) {
    return std::to_string(v);
}
// Needed beside the qint64 overload: without it an int would convert equally well to bool, qint64,
// double or float, and the call would be ambiguous.
std::string show(int v) {
    return std::to_string(v);
}
std::string show(double v) {
    return tessel::shortestText(v);
}
// A float must not be widened to double first. As a float, 56.1f has the shortest text "56.1"; as
// a double, the same value would show the digits of its rounding error.
std::string show(float v) {
    return tessel::shortestText(v);
}
// The quotes keep a stored text apart from the bare word "absent", which stands for no value.
std::string show(const QString& v) {
    return "'" + v.toStdString() + "'";
}
std::string show(const QUuid& v) {
    return v.toString(QUuid::WithoutBraces).toStdString();
}
std::string show(const QUrl& v) {
    return v.toString().toStdString();
}
std::string show(const QByteArray& v) {
    return "bytes " + v.toHex().toStdString();
}
std::string show(ReportingLevel v) {
    return "level " + std::to_string(corvelian::code(v));
}
std::string show(PlotTheme v) {
    return "theme " + std::to_string(corvelian::code(v));
}
std::string show(const std::vector<float>& v) {
    return tessel::arrayText(v);
}
std::string show(const QStringList& v) {
    std::string text = "[";
    // The text holds just "[" before the first item, so a size above 1 means that an item precedes
    // and a comma is due.
    for (const QString& item : v)
        text += (text.size() > 1 ? ", '" : "'") + item.toStdString() + "'";
    return text + "]";
}
template <typename T>
std::string show(const std::optional<T>& v) {
    // Picks the overload for the contained type. This template has to stand below the other
    // overloads, because a plain name lookup from a template sees only what is declared before it.
    return v ? show(*v) : "absent";
}

const QUuid kUuid = QUuid::fromString(QStringLiteral("6f1c2a9e-0b7d-4c1e-9a55-3d2f8e7b1c04"));

// One key with all that the loops need to test it. Getters and setters are wrapped in functions
// that deal in text, so keys of different types fit in one table.
struct Row {
    const char* key;
    std::function<std::string(const PreferenceManager&)> read;
    std::string defaultText;
    std::function<void(PreferenceManager&)> writeSample;
    std::string sampleText;
    // Whether a write is followed by the changed signal; valueChanged is expected for every row
    // regardless.
    bool announces;
    std::function<void(PreferenceManager&)> clear;  // optional values only
};

// The type the getter returns selects the show overload, so a row need not name its type.
#define READ(getter) [](const PreferenceManager& p) { return show(p.getter()); }
// Takes a whole setter call as its argument. Commas within the call's parentheses do not split a
// macro argument, so braced lists such as {1.5f, 3.3f} can be passed.
#define WRITE(call) [](PreferenceManager& p) { p.call; }

// The 28 stored values and the six the desktop keeps of documents and windows:
// key, default (or absent until written), a value to write.
const std::vector<Row>& rows() {
    // Each sample differs from its default, so a write that is lost shows up as the default text.
    // Byte arrays with a zero byte are given their length, since the constructor would otherwise
    // stop at the zero. A row whose value has a default instead of being optional ends in nullptr.
    static const std::vector<Row> table = {
        {"installationID", READ(installationID), "absent", WRITE(setInstallationID(kUuid)),
         "6f1c2a9e-0b7d-4c1e-9a55-3d2f8e7b1c04", true, WRITE(setInstallationID(std::nullopt))},
        {"userID", READ(userID), "absent", WRITE(setUserID(kUuid)), "6f1c2a9e-0b7d-4c1e-9a55-3d2f8e7b1c04", true,
         WRITE(setUserID(std::nullopt))},
        {"userName", READ(userName), "absent", WRITE(setUserName(QStringLiteral("Ada, Countess"))), "'Ada, Countess'",
         false, WRITE(setUserName(std::nullopt))},
        {"lastVersion", READ(lastVersion), "0", WRITE(setLastVersion(42)), "42", true, nullptr},
        {"enablesAutomaticUpdates", READ(enablesAutomaticUpdates), "true", WRITE(setEnablesAutomaticUpdates(false)),
         "false", true, nullptr},
        {"enablesBetaUpdates", READ(enablesBetaUpdates), "false", WRITE(setEnablesBetaUpdates(true)), "true", true,
         nullptr},
        {"enablesAsynchronousSaving", READ(enablesAsynchronousSaving), "false",
         WRITE(setEnablesAsynchronousSaving(true)), "true", true, nullptr},
        {"enablesAutosaveInPlace", READ(enablesAutosaveInPlace), "false", WRITE(setEnablesAutosaveInPlace(true)),
         "true", true, nullptr},
        {"autosavingDelay", READ(autosavingDelay), "0.0", WRITE(setAutosavingDelay(2.5)), "2.5", true, nullptr},
        {"projectLastLoaded", READ(projectLastLoaded), "absent",
         WRITE(setProjectLastLoaded(QUrl::fromLocalFile(QStringLiteral("/data/run 1.qnf")))), "file:///data/run 1.qnf",
         true, WRITE(setProjectLastLoaded(std::nullopt))},
        {"scriptsDirectory", READ(scriptsDirectory), "absent",
         WRITE(setScriptsDirectory(QUrl::fromLocalFile(QStringLiteral("/home/ada/scripts")))),
         "file:///home/ada/scripts", true, WRITE(setScriptsDirectory(std::nullopt))},
        {"scriptsDirectoryBookmark", READ(scriptsDirectoryBookmark), "absent",
         WRITE(setScriptsDirectoryBookmark(QByteArray("\x00\x01/s", 4))), "bytes 00012f73", false,
         WRITE(setScriptsDirectoryBookmark(std::nullopt))},
        {"reportingLevel", READ(reportingLevel), "level 1", WRITE(setReportingLevel(ReportingLevel::error)), "level 4",
         true, nullptr},
        {"keepCompressedData", READ(keepCompressedData), "true", WRITE(setKeepCompressedData(false)), "false", true,
         nullptr},
        {"compressionMethod", READ(compressionMethod), "1", WRITE(setCompressionMethod(4)), "4", true, nullptr},
        {"plotTheme", READ(plotTheme), "theme 0", WRITE(setPlotTheme(PlotTheme::print)), "theme 2", true, nullptr},
        {"plotSimplifyMethod", READ(plotSimplifyMethod), "5", WRITE(setPlotSimplifyMethod(0)), "0", true, nullptr},
        {"colorCode", READ(colorCode), "0", WRITE(setColorCode(7)), "7", true, nullptr},
        {"importSourceBookmark", READ(importSourceBookmark), "absent",
         WRITE(setImportSourceBookmark(QByteArray("/r.dat"))), "bytes 2f722e646174", false,
         WRITE(setImportSourceBookmark(std::nullopt))},
        {"importDataSource", READ(importDataSource), "absent",
         WRITE(setImportDataSource(QUrl::fromLocalFile(QStringLiteral("/r,1.dat")))), "file:///r,1.dat", true,
         WRITE(setImportDataSource(std::nullopt))},
        {"importMass", READ(importMass), "100.0", WRITE(setImportMass(56.1f)), "56.1", true, nullptr},
        {"importAccelerationVoltage", READ(importAccelerationVoltage), "2500.0",
         WRITE(setImportAccelerationVoltage(-1200.5f)), "-1200.5", true, nullptr},
        {"importReflectronVoltage", READ(importReflectronVoltage), "2600.0", WRITE(setImportReflectronVoltage(2700.3f)),
         "2700.3", true, nullptr},
        {"importEnergyStep", READ(importEnergyStep), "0.2", WRITE(setImportEnergyStep(0.1f)), "0.1", true, nullptr},
        {"importAzimuthStep", READ(importAzimuthStep), "5.0", WRITE(setImportAzimuthStep(2.5f)), "2.5", true, nullptr},
        {"importElevationStep", READ(importElevationStep), "5.0", WRITE(setImportElevationStep(7.0f)), "7.0", true,
         nullptr},
        {"importUserTofRange", READ(importUserTofRange), "[0.0, 6.93]", WRITE(setImportUserTofRange({1.5f, 3.3f})),
         "[1.5, 3.3]", true, nullptr},
        {"importUserTauRange", READ(importUserTauRange), "[0.95, 1.05]", WRITE(setImportUserTauRange({0.9f, 1.1f})),
         "[0.9, 1.1]", true, nullptr},
        {"recentDocuments", READ(recentDocuments), "[]",
         WRITE(setRecentDocuments({QStringLiteral("/d/b.qnf"), QStringLiteral("/d/a, 1.qnf")})),
         "['/d/b.qnf', '/d/a, 1.qnf']", true, nullptr},
        {"reopensDocumentsAtStart", READ(reopensDocumentsAtStart), "true", WRITE(setReopensDocumentsAtStart(false)),
         "false", true, nullptr},
        {"openDocuments", READ(openDocuments), "[]", WRITE(setOpenDocuments({QStringLiteral("/d/a.qnf")})),
         "['/d/a.qnf']", true, nullptr},
        {"currentOpenDocument", READ(currentOpenDocument), "absent",
         WRITE(setCurrentOpenDocument(QStringLiteral("/d/a.qnf"))), "'/d/a.qnf'", true,
         WRITE(setCurrentOpenDocument(std::nullopt))},
        {"windowGeometry", READ(windowGeometry), "absent", WRITE(setWindowGeometry(QByteArray("\x01\xd9\xd0", 3))),
         "bytes 01d9d0", true, WRITE(setWindowGeometry(std::nullopt))},
        {"sidebarState", READ(sidebarState), "absent", WRITE(setSidebarState(QByteArray("\x00\xff", 2))),
         "bytes 00ff", true, WRITE(setSidebarState(std::nullopt))},
    };
    return table;
}

const Row& row(const std::string& key) {
    for (const Row& r : rows()) {
        if (key == r.key) return r;
    }
    // A misspelt key in a test ends that test with a message instead of yielding some other row.
    throw std::logic_error("no row " + key);
}

QStringList keysOf(const corvelian::PreferenceStore& store) {
    QStringList keys = store.keys();
    // Sorted, so that comparisons and messages do not depend on the order in which a store lists
    // its keys.
    keys.sort();
    return keys;
}

TEST(PreferenceManager, FirstUseReadsDefaultsAndStoresNothing) {
    auto store = std::make_shared<MemoryPreferenceStore>();
    PreferenceManager preferences(store);
    for (const Row& r : rows()) {
        EXPECT_EQ(r.read(preferences), r.defaultText) << r.key;
    }
    // Reading must not write the defaults back; otherwise a key would count as set after its first
    // read.
    EXPECT_TRUE(store->keys().isEmpty()) << keysOf(*store).join(u',').toStdString();
}

TEST(PreferenceManager, EachWriteStoresItsValueUnderItsOwnKeyOnly) {
    for (const Row& r : rows()) {
        SCOPED_TRACE(r.key);
        auto store = std::make_shared<MemoryPreferenceStore>();
        {
            // This manager is gone at the end of the block, so the checks that follow see only
            // what it left in the store.
            PreferenceManager preferences(store);
            r.writeSample(preferences);
            EXPECT_EQ(r.read(preferences), r.sampleText);
        }
        // Compares the complete list of keys, so a setter that also touches a second key fails
        // here.
        EXPECT_EQ(keysOf(*store), QStringList{QString::fromLatin1(r.key)});
        // A new manager over the same store has no memory of the write, so the sample text must
        // come from the stored value.
        PreferenceManager later(store);
        EXPECT_EQ(r.read(later), r.sampleText);
    }
}

TEST(PreferenceManager, WritingNoValueRemovesTheKey) {
    for (const Row& r : rows()) {
        // Rows without a clear function hold values that are not optional and cannot be removed
        // this way.
        if (!r.clear) continue;
        SCOPED_TRACE(r.key);
        auto store = std::make_shared<MemoryPreferenceStore>();
        PreferenceManager preferences(store);
        r.writeSample(preferences);
        // The key must be there first, or its absence after clearing would prove nothing.
        ASSERT_TRUE(store->contains(QString::fromLatin1(r.key)));
        r.clear(preferences);
        EXPECT_FALSE(store->contains(QString::fromLatin1(r.key)));
        EXPECT_EQ(r.read(preferences), "absent");
    }
}

TEST(PreferenceManager, WritesAnnounceOnALaterTurnExceptUserNameAndBookmarks) {
    for (const Row& r : rows()) {
        SCOPED_TRACE(r.key);
        // A new manager for each row, so a delayed announcement from the row before cannot be
        // counted here.
        PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
        int announcements = 0;
        QStringList written;
        QObject::connect(&preferences, &PreferenceManager::changed, [&] { ++announcements; });
        QObject::connect(&preferences, &PreferenceManager::valueChanged, [&](const QString& key) { written << key; });

        r.writeSample(preferences);
        EXPECT_EQ(r.read(preferences), r.sampleText);  // readable at once
        // The key is signalled during the setter call itself, also for the rows that do not
        // announce.
        EXPECT_EQ(written, QStringList{QString::fromLatin1(r.key)});
        // The changed signal is still outstanding at this point; it comes when the event loop runs
        // below. A setter that emitted it directly would fail here.
        EXPECT_EQ(announcements, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(announcements, r.announces ? 1 : 0);
    }
}

TEST(PreferenceManager, ReportingLevelWriteSignalsTheNewLevel) {
    PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
    std::vector<ReportingLevel> signalled;
    QObject::connect(&preferences, &PreferenceManager::reportingLevelChanged,
                     [&](ReportingLevel level) { signalled.push_back(level); });
    preferences.setReportingLevel(ReportingLevel::none);
    preferences.setReportingLevel(ReportingLevel::info);
    // Both levels arrive in order although no event loop has run in between, so this signal is
    // sent at once and successive writes are not merged.
    EXPECT_EQ(signalled, (std::vector<ReportingLevel>{ReportingLevel::none, ReportingLevel::info}));
}

TEST(PreferenceManager, StoredForms) {
    auto store = std::make_shared<MemoryPreferenceStore>();
    PreferenceManager preferences(store);
    preferences.setUserID(kUuid);
    preferences.setReportingLevel(ReportingLevel::none);
    preferences.setPlotTheme(PlotTheme::white);
    // Widened to double, 0.2f would be about 0.200000003. The check below expects exactly 0.2, so
    // the setter has to go through the shortest decimal text or an equal conversion.
    preferences.setImportEnergyStep(0.2f);
    // Three values, one of them negative: the stored array is neither cut to a pair nor checked as
    // a range.
    preferences.setImportUserTofRange({0.0f, 6.93f, -1.0f});
    preferences.setImportDataSource(QUrl::fromLocalFile(QStringLiteral("/data/run 1.dat")));

    // A UUID as its 36-character text (upper case, as the platform writes it).
    EXPECT_EQ(store->value(QStringLiteral("userID")), QVariant(QStringLiteral("6F1C2A9E-0B7D-4C1E-9A55-3D2F8E7B1C04")));
    // The stored text is upper case and kUuid was parsed from lower case; the comparison is
    // between UUID values, so the case does not matter.
    EXPECT_EQ(preferences.userID(), kUuid);
    // Enumerations by their integer code.
    EXPECT_EQ(store->value(QStringLiteral("reportingLevel")).toInt(), 5);
    EXPECT_EQ(store->value(QStringLiteral("plotTheme")).toInt(), 1);
    // Single precision as the number the float stands for, arrays in order.
    EXPECT_EQ(store->value(QStringLiteral("importEnergyStep")), QVariant(0.2));
    EXPECT_EQ(store->value(QStringLiteral("importUserTofRange")), QVariant(QVariantList{0.0, 6.93, -1.0}));
    // A URL as its encoded text.
    EXPECT_EQ(store->value(QStringLiteral("importDataSource")), QVariant(QStringLiteral("file:///data/run%201.dat")));
}

// Values the store cannot turn into the key's type: the default, or absent for an optional.
TEST(PreferenceManager, UnreadableStoredValuesFallBack) {
    // Conversions are accepted where the meaning is plain: the text "5" is level 5, and 3.0 is the
    // colour code 3. A fraction such as 2.5, a code out of range or a value of the wrong type
    // falls back. One bad element rejects a whole list, so {"1", "x"} reads as the default pair
    // and not as a shorter list. A number too large for a float, such as 1e300, gives the default
    // too.
    const struct {
        const char* key;
        QVariant stored;
        const char* read;
    } cases[] = {
        {"reportingLevel", 9, "level 1"},
        {"reportingLevel", -1, "level 1"},
        {"reportingLevel", QStringLiteral("verbose"), "level 1"},
        {"reportingLevel", QStringLiteral("5"), "level 5"},
        {"plotTheme", 4, "theme 0"},
        {"plotTheme", QByteArray("1"), "theme 0"},
        {"compressionMethod", 5, "1"},
        {"plotSimplifyMethod", 8, "5"},
        {"colorCode", -1, "0"},
        {"colorCode", 2.5, "0"},
        {"colorCode", 3.0, "3"},
        {"installationID", QStringLiteral("not a uuid"), "absent"},
        {"userID", 17, "absent"},
        {"userName", QStringList{QStringLiteral("a"), QStringLiteral("b")}, "absent"},
        {"scriptsDirectory", QStringLiteral("http://[::1"), "absent"},
        {"importSourceBookmark", QStringLiteral("/r.dat"), "absent"},
        {"enablesAutomaticUpdates", QStringLiteral("maybe"), "true"},
        {"enablesBetaUpdates", QStringLiteral("TRUE"), "true"},
        {"keepCompressedData", 0, "false"},
        {"lastVersion", QStringLiteral("twelve"), "0"},
        {"lastVersion", QStringLiteral("12"), "12"},
        {"autosavingDelay", QVariantList{}, "0.0"},
        {"importMass", QStringLiteral("heavy"), "100.0"},
        {"importMass", 1e300, "100.0"},
        {"importMass", QStringLiteral("56.5"), "56.5"},
        {"importUserTofRange", QStringList{QStringLiteral("1"), QStringLiteral("x")}, "[0.0, 6.93]"},
        {"importUserTofRange", 3, "[0.0, 6.93]"},
        {"importUserTauRange", QStringList{QStringLiteral("0.5"), QStringLiteral("2")}, "[0.5, 2.0]"},
        {"recentDocuments", 17, "[]"},
        {"recentDocuments", QVariantList{QStringLiteral("/a.qnf"), 2}, "[]"},
        {"openDocuments", QByteArray("/a.qnf"), "[]"},
        {"reopensDocumentsAtStart", QStringLiteral("false"), "false"},
        {"windowGeometry", QStringLiteral("01d9"), "absent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        auto store = std::make_shared<MemoryPreferenceStore>();
        // Written straight to the store, past the setters, which could not produce most of these
        // forms.
        store->setValue(QString::fromLatin1(c.key), c.stored);
        PreferenceManager preferences(store);
        EXPECT_EQ(row(c.key).read(preferences), c.read);
    }
}

// The largest floats are written as their shortest decimal text, which as a double
// lies just above the largest float; they still read back as themselves. Only a
// stored number that rounds to infinity as a float is too large.
TEST(PreferenceManager, LargestFloatsReadBackAsWritten) {
    const float largest = std::numeric_limits<float>::max();
    // Covers both signs and the next smaller float, which must not be rounded up to the largest
    // one.
    for (float value : {largest, -largest, std::nextafter(largest, 0.0f)}) {
        SCOPED_TRACE(tessel::shortestText(value));
        PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
        preferences.setImportMass(value);
        // Arrays are converted element by element, so the limit is tested there as well as for a
        // single value.
        preferences.setImportUserTauRange({value, 1.0f});
        EXPECT_EQ(preferences.importMass(), value);
        EXPECT_EQ(preferences.importUserTauRange(), (std::vector<float>{value, 1.0f}));
    }

    // The largest float is 0x1.fffffep+127 and the next step would be 2^128. Their midpoint is
    // 0x1.ffffffp+127; a tie rounds to the even side, here upwards to infinity, so the midpoint
    // itself is refused while the double just below it is accepted.
    const struct {
        QVariant stored;
        const char* read;
    } cases[] = {
        {QStringLiteral("3.4028235e+38"), "3.4028235e+38"},
        {0x1.fffffefffffffp+127, "3.4028235e+38"},  // the last double that rounds to the largest float
        {0x1.ffffffp+127, "100.0"},                 // rounds to infinity
        {-0x1.ffffffp+127, "100.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        auto store = std::make_shared<MemoryPreferenceStore>();
        store->setValue(QStringLiteral("importMass"), c.stored);
        EXPECT_EQ(row("importMass").read(PreferenceManager(store)), c.read);
    }
}

TEST(PreferenceManager, SharedInstanceIsMadeOnce) {
    // Asking for the shared instance first makes sure that one exists, whichever tests ran before.
    PreferenceManager& shared = PreferenceManager::shared();
    EXPECT_EQ(&PreferenceManager::shared(), &shared);
    // With an instance in place makeShared returns false and the new store is not used; references
    // already handed out stay valid.
    EXPECT_FALSE(PreferenceManager::makeShared(std::make_shared<MemoryPreferenceStore>()));
    EXPECT_EQ(&PreferenceManager::shared(), &shared);
}

// The settings file reads most values back as text; each reads back as written.
// Every check reads a copy of the file under a new name, so the values are parsed
// from the file and not taken from the settings cache of this process.
class SettingsFile : public ::testing::Test {
protected:
    QString path(const std::string& name) const { return QString::fromStdString((dir_ / name).string()); }

    std::unique_ptr<PreferenceManager> reopened(const QString& written) {
        // The counter gives copy1.ini, copy2.ini and so on. QFile::copy does not overwrite an
        // existing file, so a name used twice would make the copy fail.
        const QString copy = path("copy" + std::to_string(++copies_) + ".ini");
        // The copy holds what is on disk at this moment. Callers that keep their first manager
        // open therefore also test that a setter's value has reached the file by the time it
        // returns.
        EXPECT_TRUE(QFile::copy(written, copy));
        return std::make_unique<PreferenceManager>(std::make_shared<corvelian::SettingsPreferenceStore>(copy));
    }

    testsupport::TempDir dir_;
    int copies_ = 0;
};

TEST_F(SettingsFile, EveryValueReadsBackAsWritten) {
    const QString file = path("settings.ini");
    {
        // The block ends the life of this manager before the file is copied.
        PreferenceManager preferences(std::make_shared<corvelian::SettingsPreferenceStore>(file));
        for (const Row& r : rows())
            r.writeSample(preferences);
    }
    const auto preferences = reopened(file);
    for (const Row& r : rows()) {
        EXPECT_EQ(r.read(*preferences), r.sampleText) << r.key;
    }
}

TEST_F(SettingsFile, FloatArraysOfAnyLengthReadBack) {
    // Lengths zero and one are the delicate ones, because an INI file writes a list of one like a
    // single value. The last case adds a negative number and numbers with exponents.
    const std::vector<std::vector<float>> cases = {{}, {6.93f}, {0.0f, 6.93f}, {-1.0f, 0.25f, 1e-05f, 3e+20f}};
    const QString file = path("arrays.ini");
    PreferenceManager preferences(std::make_shared<corvelian::SettingsPreferenceStore>(file));
    for (const auto& values : cases) {
        SCOPED_TRACE(tessel::arrayText(values));
        // All cases go to the same key, so a shorter or longer list must fully replace the one
        // before.
        preferences.setImportUserTofRange(values);
        EXPECT_EQ(reopened(file)->importUserTofRange(), values);
    }
}

// Paths are kept as the texts they are: whatever a file name may hold reads
// back unchanged, never split, unquoted or expanded.
TEST_F(SettingsFile, PathListsReadBackUnchanged) {
    // The names contain characters with a meaning in an INI file, such as comma, quote, semicolon,
    // equals sign and backslash, and the "@Variant(" that QSettings uses as a mark for encoded
    // values. Others would matter only to a shell, or could be lost as line breaks or spaces.
    const QList<QStringList> cases = {
        {},
        {QStringLiteral("/one.qnf")},
        {QStringLiteral("/d/a, b.qnf"), QStringLiteral("/d/\"q\" 'x'.qnf"), QStringLiteral("/d/@Variant(x).qnf")},
        {QStringLiteral("~/$HOME/%PATH%/`id`.qnf"), QStringLiteral("/d/semi;colon=eq\\back.qnf"),
         QStringLiteral("/d/new\nline\ttab.qnf"), QStringLiteral("/d/\u00e9t\u00e9 \u6e2c.qnf"),
         QStringLiteral("/d/ spaces .qnf")},
    };
    const QString file = path("paths.ini");
    PreferenceManager preferences(std::make_shared<corvelian::SettingsPreferenceStore>(file));
    for (const QStringList& paths : cases) {
        SCOPED_TRACE(show(paths));
        preferences.setRecentDocuments(paths);
        // Tests a single text beside the list: the first path of the case, or "/@Invalid()" when
        // the list is empty, which resembles the mark QSettings writes for an invalid value.
        preferences.setCurrentOpenDocument(paths.value(0, QStringLiteral("/@Invalid()")));
        const auto later = reopened(file);
        EXPECT_EQ(later->recentDocuments(), paths);
        EXPECT_EQ(later->currentOpenDocument(), paths.value(0, QStringLiteral("/@Invalid()")));
    }
}

// A write of the settings that the system stops (here a limit on file sizes,
// as a full disc stops it) is told with the system's reason, as a failed save
// names it; the value holds for the run.
TEST_F(SettingsFile, AWriteTheSystemStopsIsToldWithItsReason) {
    const QString file = path("limited.ini");
    PreferenceManager preferences(std::make_shared<corvelian::SettingsPreferenceStore>(file));
    QStringList told;
    QObject::connect(&preferences, &PreferenceManager::writeFailed, [&](const QString& reason) { told << reason; });
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write return the error "File too large" instead.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // Only the soft limit is lowered, to 16 bytes; the hard limit stays, so the process may raise
    // the soft one again without special rights.
    limited.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The failure has to be signalled within this call, as the limit is lifted right after it and
    // no event loop runs before the check.
    preferences.setImportMass(12.0f);
    ::setrlimit(RLIMIT_FSIZE, &before);
    // Limit and handler are both restored before the next assertion. A failing ASSERT returns from
    // the test at once and would otherwise leave them in force for the tests that follow.
    std::signal(SIGXFSZ, handler);
    // Must stop the test when nothing was told, since front() on an empty list is undefined.
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.front(), "The settings file \"" + file + "\" cannot be written: File too large");
    EXPECT_EQ(preferences.importMass(), 12.0f);
}

TEST_F(SettingsFile, RemovedValueIsAbsentFromTheFile) {
    const QString file = path("removed.ini");
    PreferenceManager preferences(std::make_shared<corvelian::SettingsPreferenceStore>(file));
    // A second value that stays, to show that removing one key leaves the others in the file.
    preferences.setImportMass(12.0f);
    preferences.setScriptsDirectory(QUrl::fromLocalFile(QStringLiteral("/s")));
    preferences.setScriptsDirectory(std::nullopt);
    const auto later = reopened(file);
    EXPECT_EQ(later->scriptsDirectory(), std::nullopt);
    EXPECT_EQ(later->importMass(), 12.0f);
}

}  // namespace
