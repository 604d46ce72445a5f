// check-updates: reads a release feed as the application's updater does and
// prints what it would offer, as JSON.

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <iostream>
#include <optional>
#include <string>

#include "Command.h"
#include "Json.h"
#include "app/updates/FeedReader.h"
#include "app/updates/FeedUpdater.h"
#include "app/updates/VersionCompare.h"

namespace {

// Checks the arguments, asks a FeedReader for the feed and waits in a local event loop until it
// reports. The releases read are then matched against one set of criteria, built from the
// updater's own options and the command line, and the result is written as a single JSON object. A
// feed that cannot be read gives a message on stderr, status 1 and no JSON.
constexpr const char* kUsage = "--feed URL [--betas] [--current BUILD]";

int run(const tool::Command& self, const std::vector<std::string>& args) {
    using namespace corvelian;
    std::optional<std::string> feed;
    std::optional<std::string> current;
    bool betas = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The argument after either option is taken as its value whatever it looks like, so
        // "--feed --betas" makes "--betas" the address. A repeated option keeps the last value.
        if (args[i] == "--feed" || args[i] == "--current") {
            if (i + 1 == args.size()) return tool::usageError(self, args[i] + " needs a value");
            (args[i] == "--feed" ? feed : current) = args[i + 1];
            ++i;
        } else if (args[i] == "--betas") {
            betas = true;
        } else {
            return tool::usageError(self, "unexpected argument '" + args[i] + "'");
        }
    }
    if (!feed) return tool::usageError(self, "expected --feed URL");
    // A malformed build is refused here, before any request goes out.
    if (current && !isVersionNumber(QString::fromStdString(*current)))
        return tool::usageError(self, "the build '" + *current + "' is no version number");

    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // have static storage. The list ends with a null pointer, as the one given to main does.
    static int argc = 1;
    static char name[] = "corvelian-tool";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    const FeedUpdaterOptions options = currentFeedUpdaterOptions();
    FeedRequest request;
    request.address = QUrl(QString::fromStdString(*feed));
    request.userAgent = QStringLiteral("Corvelian/") + options.currentVersion;
    request.limits = options.limits;

    QNetworkAccessManager network;
    FeedReader reader(network);
    FeedOutcome outcome;
    QEventLoop loop;
    // Connected before read starts, so the result cannot arrive unheard. The outcome is copied out
    // because the signal's argument is only a reference.
    QObject::connect(&reader, &FeedReader::finished, &loop, [&](const FeedOutcome& read) {
        outcome = read;
        loop.quit();
    });
    reader.read(request);
    loop.exec();
    if (outcome.error) {
        std::cerr << "corvelian-tool check-updates: The update feed could not be read: "
                  << outcome.error->toStdString() << ".\n";
        return 1;
    }

    ReleaseCriteria criteria;
    // --current replaces the build to compare with; the system version, the limits and the user
    // agent still come from the updater's options.
    criteria.currentBuild = current ? QString::fromStdString(*current) : options.currentBuild;
    criteria.systemVersion = options.systemVersion;
    criteria.includePreReleases = betas;
    const std::optional<Release> newest = newestRelease(outcome.releases, criteria);
    const std::optional<Release> offered = offeredRelease(outcome.releases, criteria);

    tool::JsonWriter json(std::cout);
    json.beginObject();
    json.field("runningBuild", criteria.currentBuild.toStdString());
    // No version text is known for a build given with --current, so the build stands in both
    // fields: "--current 120" prints "120" twice.
    json.field("runningVersion", (current ? criteria.currentBuild : options.currentVersion).toStdString());
    json.key("newestBuild");
    // Without a newest release the key stays and holds null, so a reader of the JSON finds the
    // same top-level keys either way.
    newest ? json.value(newest->build.toStdString()) : json.null();
    json.key("newestVersion");
    newest ? json.value(newest->versionText.toStdString()) : json.null();
    json.field("updateOffered", offered.has_value());
    json.key("offered");
    if (offered) {
        json.beginObject();
        json.field("versionText", offered->versionText.toStdString());
        json.field("build", offered->build.toStdString());
        json.field("preRelease", offered->isPreRelease());
        json.field("notes", offered->notesHtml.toStdString());
        json.field("notesLink", offered->notesLink.toString().toStdString());
        json.field("download", offered->download.toString().toStdString());
        json.endObject();
    } else {
        json.null();
    }
    json.endObject();
    json.finish();
    return 0;
}

}  // namespace

static tool::Registration checkUpdatesReg{
    tool::Command{"check-updates", kUsage, "reads a release feed and prints the update it offers (JSON)",
                  [](const std::vector<std::string>& args) {
                      static const tool::Command self{"check-updates", kUsage, "", {}};
                      return run(self, args);
                  }}};
