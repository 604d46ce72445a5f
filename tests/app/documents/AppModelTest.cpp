/*
 * Exercises CorvelianAppModel: dark mode tied to the stored plot theme, the list of documents with
 * its current and last added entry, and the creation of a document for an imported project.
 * Fixture supplies preferences on a store in memory and collects the theme at each plotTheme
 * notification, so the tests see what the model writes and how often. Two of the tests compare log
 * lines as well.
 */
#include "app/documents/CorvelianAppModel.h"

#include "app/model/CorvelianDocument.h"
#include "app/model/Project.h"
#include "app/common/PreferenceManager.h"
#include "support/AppLogCapture.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <vector>

using namespace corvelian;

namespace {

// store comes before preferences because members are initialised in declaration order. The
// connected lambda captures this, so a Fixture must stay where it was constructed.
struct Fixture {
    Fixture() {
        QObject::connect(&preferences, &PreferenceManager::valueChanged, [this](const QString& key) {
            if (key == "plotTheme") themes.push_back(preferences.plotTheme());
        });
    }
    std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
    PreferenceManager preferences{store};
    std::vector<PlotTheme> themes;
};

std::string idText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

}  // namespace

TEST(AppModel, DarkModeFollowsTheStoredThemeAndStoresItsOwn) {
    struct Case {
        const char* name;
        std::optional<PlotTheme> stored;
        bool darkMode;
        PlotTheme written;
    };
    const std::vector<Case> cases = {
        {"black", PlotTheme::black, true, PlotTheme::black},
        {"white", PlotTheme::white, false, PlotTheme::white},
        {"print", PlotTheme::print, false, PlotTheme::white},
        {"none", PlotTheme::none, false, PlotTheme::white},
        {"nothing stored (default black)", std::nullopt, true, PlotTheme::black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.stored) f.preferences.setPlotTheme(*c.stored);
        // setPlotTheme has already added an entry; clearing it leaves just the writes made by the
        // model's constructor.
        f.themes.clear();
        CorvelianAppModel model(f.preferences);
        EXPECT_EQ(model.darkMode(), c.darkMode);
        // One entry in each case: the constructor writes a theme even when the stored one already
        // fits. A stored print gives dark mode off, and white takes its place.
        EXPECT_EQ(f.themes, std::vector<PlotTheme>{c.written});
    }

    Fixture f;
    CorvelianAppModel model(f.preferences);
    f.themes.clear();
    model.setDarkMode(false);
    // The repeat must not notify, so themes ends up with one white rather than two.
    model.setDarkMode(false);
    EXPECT_EQ(model.darkModeImage(), "circle.righthalf.filled");
    model.setDarkMode(true);
    EXPECT_EQ(model.darkModeImage(), "circle.lefthalf.filled");
    EXPECT_EQ(f.themes, (std::vector<PlotTheme>{PlotTheme::white, PlotTheme::black}));
}

TEST(AppModel, RegistersADocumentOnceAndForgetsItEverywhere) {
    testsupport::AppLogCapture log(ReportingLevel::debug);
    Fixture f;
    CorvelianAppModel model(f.preferences);
    auto document = std::make_shared<CorvelianDocument>(PreferenceManager::shared());
    int added = 0;
    QObject::connect(&model, &CorvelianAppModel::documentAdded, [&] { ++added; });

    model.add(document);
    model.add(document);
    model.setCurrentDocument(document);
    EXPECT_EQ(model.documents().size(), 1u);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(model.lastAddedDocument(), document);
    EXPECT_EQ(log.texts(LogChannel::CorvelianAppModel),
              std::vector<std::string>{"add(document:):72 added document " + idText(document->id()) + " Untitled"});

    std::weak_ptr<CorvelianDocument> weak = document;
    // The shared pointer returned by sharedProject() is gone at the end of the statement, so it
    // does not keep the project alive.
    std::weak_ptr<Project> project = document->sharedProject();
    model.remove(*document);
    // Drops the test's own reference. Had the model kept one in its list, as current or as last
    // added document, weak would not expire.
    document.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(project.expired());
    EXPECT_EQ(model.currentDocument(), nullptr);
    EXPECT_EQ(model.lastAddedDocument(), nullptr);
    EXPECT_TRUE(model.documents().empty());
}

TEST(AppModel, IsCurrentComparesIdsWithNoneEqualToNone) {
    Fixture f;
    CorvelianAppModel model(f.preferences);
    auto one = std::make_shared<CorvelianDocument>(PreferenceManager::shared());
    auto two = std::make_shared<CorvelianDocument>(PreferenceManager::shared());
    EXPECT_TRUE(model.isCurrent(nullptr));
    EXPECT_FALSE(model.isCurrent(one.get()));
    model.setCurrentDocument(one);
    EXPECT_FALSE(model.isCurrent(nullptr));
    EXPECT_TRUE(model.isCurrent(one.get()));
    EXPECT_FALSE(model.isCurrent(two.get()));
}

TEST(AppModel, AnImportedProjectGoesIntoExactlyTheDocumentMadeForIt) {
    testsupport::AppLogCapture log(ReportingLevel::debug);
    Fixture f;
    CorvelianAppModel model(f.preferences);
    Project imported{PreferenceManager::shared()};
    imported.projectDescription = QStringLiteral("from Quorset");
    imported.modifyGeometry([&](InstrumentGeometry& g) { g.xPlanePosition = 12; });
    EXPECT_EQ(model.createNewDocument(imported), nullptr);  // nobody makes documents

    auto earlier = std::make_shared<CorvelianDocument>(PreferenceManager::shared());
    model.add(earlier);
    std::vector<std::shared_ptr<CorvelianDocument>> made;
    std::vector<QString> reloadedWith;  // the description each reload found
    model.setDocumentMaker([&] {
        made.push_back(std::make_shared<CorvelianDocument>(PreferenceManager::shared()));
        // A raw pointer is enough in the slot, since the project itself is the sender. Connecting
        // inside the maker, before the import is copied in, catches a reload that comes too early.
        Project* project = &made.back()->project();
        QObject::connect(project, &Project::reload, [&, project] { reloadedWith.push_back(project->projectDescription); });
        model.add(made.back());
        return made.back();
    });
    std::vector<QUuid> announced;
    QObject::connect(&model, &CorvelianAppModel::newDocument, [&](const QUuid& id) { announced.push_back(id); });

    log.clear();
    const auto document = model.createNewDocument(imported);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(document, made[0]);
    EXPECT_EQ(announced, std::vector<QUuid>{document->id()});
    EXPECT_EQ(document->project().projectDescription, "from Quorset");
    EXPECT_EQ(document->project().geometry().xPlanePosition, 12);
    // The contents are copied but not the id: the new project stays distinct from the imported
    // one.
    EXPECT_NE(document->project().id, imported.id);
    EXPECT_EQ(earlier->project().projectDescription, "");
    // The maker's own add() logs first, so the creation message is the last entry.
    EXPECT_EQ(log.texts(LogChannel::CorvelianAppModel).back(),
              "createNewDocument(for:):60 created document (" + idText(document->id()) + ") for project (" +
                  idText(imported.id) + ")");
    // An empty string here would mean that reload fired before the contents were copied; a second
    // entry, that it fired twice.
    EXPECT_EQ(reloadedWith, std::vector<QString>{"from Quorset"});
}
