/*
 * Checks which plots a NavigationModel sends as the simulation, the category and the ion beam
 * plane are chosen. Each test makes a model, connects a Recorder to it and compares the list of
 * plots sent with the one expected, in order and with repeats. The model works with ids alone, so
 * no document or simulation is needed, and its signals are recorded during the calls, so nothing
 * has to be awaited.
 */
#include "app/documents/NavigationModel.h"

#include <gtest/gtest.h>

#include <QUuid>
#include <functional>
#include <vector>

using namespace corvelian;

namespace {

// A model with every plot it sends recorded.
struct Recorder {
    // Connected to a model that already exists, so the plot it starts with is not in the list. The
    // lambdas write through this, so the recorder must not move while the model sends.
    explicit Recorder(NavigationModel& model) {
        QObject::connect(&model, &NavigationModel::updatePlot, [this](const PlotFactory& p) { sent.push_back(p); });
        QObject::connect(&model, &NavigationModel::reloadPlot, [this] { ++reloads; });
    }
    std::vector<PlotFactory> sent;
    int reloads = 0;
};

// Two different ids are enough, since the model is never given a simulation to look up.
const QUuid a = QUuid::createUuid();
const QUuid b = QUuid::createUuid();

}  // namespace

TEST(NavigationModel, EachChoiceChoosesThePlotOfTheCategory) {
    struct Case {
        const char* name;
        std::function<void(NavigationModel&)> act;
        std::vector<PlotFactory> sent;
    };
    // In each case the list holds every plot the calls send, so a call that sends nothing shows as
    // a missing entry. All cases start with the mass line, no simulation and the ion sensor plane.
    const std::vector<Case> cases = {
        {"a simulation", [](auto& m) { m.setSelectedSimulationID(a); }, {PlotFactory::massLine(a)}},
        {"every category",
         [](auto& m) {
             m.setSelectedSimulationID(a);
             m.setSelectedCategory(Category::energyDistribution);
             m.setSelectedCategory(Category::ionBeam);
             m.setSelectedCategory(Category::energy);
         },
         {PlotFactory::massLine(a), PlotFactory::plasmaDistribution(a), PlotFactory::ionBeam(a, IonBeamMap::ionSensor),
          PlotFactory::energy(a)}},
        {"no simulation: another category shows the empty view",
         [](auto& m) {
             // Without a simulation the category is still remembered: choosing one sends the empty
             // view, and the simulation chosen next gets the energy plot and not the mass line.
             m.setSelectedCategory(Category::energy);
             m.setSelectedSimulationID(a);
         },
         {PlotFactory::empty(), PlotFactory::energy(a)}},
        {"none shows the empty view, the same again changes nothing",
         [](auto& m) {
             // Seven calls send three plots: a, none and a again. The repeated ids, and the
             // category and plane that were already set, send nothing.
             m.setSelectedSimulationID(a);
             m.setSelectedSimulationID(std::nullopt);
             m.setSelectedSimulationID(std::nullopt);
             m.setSelectedSimulationID(a);
             m.setSelectedSimulationID(a);
             m.setSelectedCategory(Category::massLine);
             m.setSelectedMapID(IonBeamMap::ionSensor);
         },
         {PlotFactory::massLine(a), PlotFactory::empty(), PlotFactory::massLine(a)}},
        {"the last simulation gone, then another category",
         [](auto& m) {
             m.setSelectedSimulationID(a);
             m.setSelectedSimulationID(std::nullopt);
             // The empty view is sent a second time although it is already shown: it is the change
             // of category that counts, not whether the resulting plot differs.
             m.setSelectedCategory(Category::ionBeam);
         },
         {PlotFactory::massLine(a), PlotFactory::empty(), PlotFactory::empty()}},
        {"another and back chooses twice",
         [](auto& m) {
             m.setSelectedSimulationID(a);
             m.setSelectedSimulationID(b);
             m.setSelectedSimulationID(a);
         },
         {PlotFactory::massLine(a), PlotFactory::massLine(b), PlotFactory::massLine(a)}},
        {"the plane serves every simulation",
         [](auto& m) {
             // Both changes come before any simulation, so each sends an empty view. The plane is
             // kept apart from the simulation, so a and then b are shown with the z plane without
             // choosing it again.
             m.setSelectedCategory(Category::ionBeam);
             m.setSelectedMapID(IonBeamMap::zPlane);
             m.setSelectedSimulationID(a);
             m.setSelectedSimulationID(b);
         },
         {PlotFactory::empty(), PlotFactory::empty(), PlotFactory::ionBeam(a, IonBeamMap::zPlane),
          PlotFactory::ionBeam(b, IonBeamMap::zPlane)}},
        {"selectPlot sends the shown plot again",
         [](auto& m) {
             // Unlike the setters, selectPlot does not compare with what is shown, so the mass
             // line of a goes out twice. An ion beam without a plane sends nothing, and no
             // simulation gives the empty view even with a plane, which makes three plots from
             // four calls.
             m.setSelectedSimulationID(a);
             m.selectPlot(a, Category::massLine, std::nullopt);
             m.selectPlot(a, Category::ionBeam, std::nullopt);  // no plane: nothing
             m.selectPlot(std::nullopt, Category::massLine, IonBeamMap::xPlane);  // none: the empty view
         },
         {PlotFactory::massLine(a), PlotFactory::massLine(a), PlotFactory::empty()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavigationModel model(Category::massLine, std::nullopt, IonBeamMap::ionSensor);
        EXPECT_EQ(model.plot(), PlotFactory::empty());
        Recorder recorder(model);
        c.act(model);
        EXPECT_EQ(recorder.sent, c.sent);
        // plot() has to agree with the last plot sent, so a view that asks later sees the same as
        // one that listened.
        EXPECT_EQ(model.plot(), c.sent.empty() ? PlotFactory::empty() : c.sent.back());
    }
}

TEST(NavigationModel, MadeWithASimulationItHasItsPlotAtOnce) {
    // The plot is worked out on construction from category, simulation and plane; no setter has to
    // be called first.
    NavigationModel model(Category::ionBeam, a, IonBeamMap::yPlane);
    EXPECT_EQ(model.plot(), PlotFactory::ionBeam(a, IonBeamMap::yPlane));
}

TEST(NavigationModel, ReloadChoosesAgainWithThePlaneThenAsksForNewPlots) {
    NavigationModel model(Category::ionBeam, std::nullopt, IonBeamMap::xPlane);
    Recorder recorder(model);
    // The empty view is not sent again here, unlike after a change of category without a
    // simulation.
    model.reload();  // nothing selected: nothing at all
    EXPECT_TRUE(recorder.sent.empty());
    EXPECT_EQ(recorder.reloads, 0);

    model.setSelectedSimulationID(a);
    model.reload();
    // The same plot twice: the first comes from selecting the simulation, the second from
    // reload(). Both carry the x plane given at construction, and reloadPlot is sent only for the
    // reload.
    EXPECT_EQ(recorder.sent, (std::vector<PlotFactory>{PlotFactory::ionBeam(a, IonBeamMap::xPlane),
                                                       PlotFactory::ionBeam(a, IonBeamMap::xPlane)}));
    EXPECT_EQ(recorder.reloads, 1);
}

TEST(NavigationModel, EqualityComparesCategoryAndSimulationOnly) {
    NavigationModel x(Category::ionBeam, a, IonBeamMap::xPlane);
    // Differs from x in the plane alone and still counts as equal; z differs in the category and w
    // in the simulation, and either is enough to make them unequal.
    NavigationModel y(Category::ionBeam, a, IonBeamMap::zPlane);
    NavigationModel z(Category::massLine, a, IonBeamMap::xPlane);
    NavigationModel w(Category::ionBeam, b, IonBeamMap::xPlane);
    EXPECT_TRUE(x == x);
    EXPECT_TRUE(x == y);
    EXPECT_FALSE(x == z);
    EXPECT_FALSE(x == w);
}
