/*
 * Checks the model behind a document window's toolbar: what its category and plane pickers show,
 * how rows and plane codes convert into each other, and what the theme switch sets off. A test
 * builds a fixture in which the toolbar model is handed the navigation, data and application
 * models, changes one of them or the toolbar model itself, and reads the outcome back. The table
 * test makes a new fixture for each case, so nothing selected in one case reaches the next.
 */
#include "app/documents/DataToolbarModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <memory>

#include "app/common/PreferenceManager.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/NavigationModel.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/viewmodels/DataModel.h"

using namespace corvelian;

namespace {

// A toolbar over a data model with a simulation of no crossing planes and one
// crossing x and z; nothing selected, the mass line shown.
struct Toolbar {
    Toolbar() {
        SimulationParameters some;
        some.xPlanePosition = 10;
        some.zPlanePosition = 20;
        data.addSimulation(none);
        // The assignment inside the call keeps a handle on the very object the data model
        // receives, so a test can select or delete it by its id. Before this line xz is null.
        data.addSimulation(xz = std::make_shared<Simulation>(some));
    }

    // Members are initialised in the order they are declared, and later ones take earlier ones:
    // the preferences go to the application model and the project, and the last member needs three
    // of those above it. Moving one up would pass on an object that is not built yet.
    PreferenceManager preferences{std::make_shared<MemoryPreferenceStore>()};
    CorvelianAppModel appModel{preferences};
    std::shared_ptr<Project> project = std::make_shared<Project>(preferences);
    DataModel data{project, {}};
    std::shared_ptr<Simulation> none = std::make_shared<Simulation>();
    std::shared_ptr<Simulation> xz;
    NavigationModel navigation{Category::massLine, std::nullopt, IonBeamMap::ionSensor};
    DataToolbarModel model{navigation, data, appModel};
};

}  // namespace

// What the pickers show for each state of the window: the plane picker only
// under Ion Beam, with the planes of the selected simulation (none without
// one), the chosen plane's row among them (-1 when not offered) and the
// category's code.
TEST(DataToolbarModel, PickersFollowTheCategoryTheSelectionAndTheSimulations) {
    // One state of the window: act brings a fresh fixture into it, the other fields are what the
    // toolbar must then report.
    struct Case {
        const char* name;
        std::function<void(Toolbar&)> act;
        bool showsMapPicker;
        QStringList mapTitles;
        int mapRow;
        int category;
    };
    const std::vector<Case> cases = {
        {"no simulation", [](Toolbar&) {}, false, {}, -1, 0},
        {"no simulation under Ion Beam", [](Toolbar& t) { t.navigation.setSelectedCategory(Category::ionBeam); },
         true, {}, -1, 2},
        {"a simulation without planes", [](Toolbar& t) { t.navigation.setSelectedSimulationID(t.none->id); }, false,
         {"Ion Sensor"}, 0, 0},
        {"a simulation with planes, z chosen",
         [](Toolbar& t) {
             t.navigation.setSelectedSimulationID(t.xz->id);
             t.navigation.setSelectedCategory(Category::ionBeam);
             t.navigation.setSelectedMapID(IonBeamMap::zPlane);
         },
         true, {"Ion Sensor", "x-Plane", "z-Plane"}, 2, 2},
        {"the chosen plane not offered by the next simulation",
         [](Toolbar& t) {
             // The x-plane is chosen while it is on offer, and only then does the selection move
             // to the simulation without planes. The titles shrink to the ion sensor, so the
             // chosen plane has no row and the result is -1.
             t.navigation.setSelectedSimulationID(t.xz->id);
             t.navigation.setSelectedCategory(Category::ionBeam);
             t.navigation.setSelectedMapID(IonBeamMap::xPlane);
             t.navigation.setSelectedSimulationID(t.none->id);
         },
         true, {"Ion Sensor"}, -1, 2},
        {"another category hides the picker and keeps the plane",
         [](Toolbar& t) {
             t.navigation.setSelectedSimulationID(t.xz->id);
             t.navigation.setSelectedCategory(Category::ionBeam);
             t.navigation.setSelectedMapID(IonBeamMap::zPlane);
             t.navigation.setSelectedCategory(Category::energy);
         },
         false, {"Ion Sensor", "x-Plane", "z-Plane"}, 2, 3},
        {"the selected simulation deleted",
         [](Toolbar& t) {
             t.navigation.setSelectedSimulationID(t.xz->id);
             // With its simulation gone the picker has no rows at all, so even the ion sensor,
             // chosen from the start, gets row -1 instead of 0.
             t.data.deleteSimulation(t.xz->id);
         },
         false, {}, -1, 0},
        {"the selected simulation added after its selection",
         [](Toolbar& t) {
             auto late = std::make_shared<Simulation>(t.xz->parameters());
             // The id is selected before the data model holds a simulation with it. The titles
             // must still appear once it is added, so they have to follow the data as well as the
             // selection.
             t.navigation.setSelectedSimulationID(late->id);
             t.data.addSimulation(late);
         },
         false, {"Ion Sensor", "x-Plane", "z-Plane"}, 0, 0},
        {"picks through the model, codes out of range dropped",
         [](Toolbar& t) {
             t.navigation.setSelectedSimulationID(t.xz->id);
             t.model.setCategory(2);
             // Row 1 of ion sensor, x and z is the x-plane. The calls after it must change
             // nothing: categories run from 0 to 3, so 4 and -1 are dropped, as are map code 4 and
             // the -1 that mapAt(3) gives for a row past the end. Row 1 and category 2 remain.
             t.model.setMap(t.model.mapAt(1));
             t.model.setCategory(4);
             t.model.setCategory(-1);
             t.model.setMap(4);
             t.model.setMap(t.model.mapAt(3));
         },
         true, {"Ion Sensor", "x-Plane", "z-Plane"}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Toolbar t;
        c.act(t);
        EXPECT_EQ(t.model.showsMapPicker(), c.showsMapPicker);
        EXPECT_EQ(t.model.mapTitles(), c.mapTitles);
        // map() gives the code of the chosen plane, which mapRow turns into its position among the
        // planes on offer.
        EXPECT_EQ(t.model.mapRow(t.model.map()), c.mapRow);
        EXPECT_EQ(t.model.category(), c.category);
        // Checked on the navigation model too, so that the toolbar cannot pass with a category
        // that differs from the window's.
        EXPECT_EQ(code(t.navigation.selectedCategory()), c.category);
    }
}

TEST(DataToolbarModel, OptionsAndChoicesMapBothWays) {
    Toolbar t;
    EXPECT_EQ(DataToolbarModel::categoryTitles(),
              (QStringList{"Mass Line", "Energy Distribution", "Ion Beam", "Temperature Dependence"}));
    t.navigation.setSelectedSimulationID(t.xz->id);
    // The simulation crosses x and z but not y, so the rows skip a plane and a row cannot be taken
    // for a plane's code.
    const std::vector<IonBeamMap> planes = {IonBeamMap::ionSensor, IonBeamMap::xPlane, IonBeamMap::zPlane};
    EXPECT_EQ(t.model.mapOptions(), planes);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(t.model.mapAt(row), static_cast<int>(planes[static_cast<std::size_t>(row)]));
        EXPECT_EQ(t.model.mapRow(t.model.mapAt(row)), row);
    }
    // One row before the first and one after the last of three give -1, which setMap ignores.
    EXPECT_EQ(t.model.mapAt(-1), -1);
    EXPECT_EQ(t.model.mapAt(3), -1);
    // A plane that exists but is not offered by this simulation has no row either.
    EXPECT_EQ(t.model.mapRow(static_cast<int>(IonBeamMap::yPlane)), -1);
}

// The switch's press flips dark mode (and with it the symbol and the stored
// theme) and asks the window's plots for a new picture, each time.
TEST(DataToolbarModel, TheThemeSwitchFlipsDarkModeAndAsksForNewPlots) {
    Toolbar t;
    t.preferences.setPlotTheme(PlotTheme::white);
    t.appModel.setDarkMode(false);
    // The spies are attached after the starting theme is set, so the counts below hold only what
    // the presses cause.
    QSignalSpy reloads(&t.navigation, &NavigationModel::reloadPlot);
    QSignalSpy themes(&t.model, &DataToolbarModel::themeChanged);
    EXPECT_EQ(t.model.themeSymbol(), "circle.righthalf.filled");
    t.model.toggleTheme();
    EXPECT_TRUE(t.appModel.darkMode());
    EXPECT_EQ(t.preferences.plotTheme(), PlotTheme::black);
    EXPECT_EQ(t.model.themeSymbol(), "circle.lefthalf.filled");
    EXPECT_EQ(reloads.count(), 1);
    t.model.toggleTheme();
    EXPECT_FALSE(t.appModel.darkMode());
    EXPECT_EQ(t.model.themeSymbol(), "circle.righthalf.filled");
    EXPECT_EQ(reloads.count(), 2);
    EXPECT_EQ(themes.count(), 2);
}
