// Values at the edges of what the project dialog's fields take, typed into the
// real window: what the plots then show.

#include "ShellUiSupport.h"

#include "Paneware/NumberField.h"
#include "Paneware/PrimaryButton.h"
#include "Paneware/TabBarView.h"
#include "app/analysis/IonBeamMapComputation.h"
#include "app/shell/DataView.h"
#include "app/viewmodels/analysis/AnalysisViewModels.h"
#include "app/views/analysis/AnalysisViews.h"
#include "app/views/editing/DocumentSheets.h"
#include "app/views/editing/ProjectDialog.h"
#include "app/views/editing/ProjectTabs.h"
#include "support/MenuItem.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include <cmath>
#include <memory>
#include <set>
#include <utility>

using namespace corvelian;

namespace {

// A copy of the analysis fixture whose ions all cross the x plane (at x = 0)
// at y = 0, z = 0.
void writeCrossingDocument(const std::filesystem::path& path) {
    auto document = CorvelianDocument::open(shellui::qpath(testsupport::fixturesDir() / "analysis" / "analysis.qnf"),
                                            PreferenceManager::shared());
    const std::shared_ptr<Simulation> first = document->project().simulations().front();
    first->extractIons(true);
    SimulationParameters parameters = first->parameters();
    parameters.id.reset();
    parameters.xPlanePosition = 0;
    IonArray ions = first->ions().withOwnResults();
    IonColumns& columns = ions.mutableColumns();
    for (std::size_t k = 0; k < ions.size(); ++k)
        columns.xPlaneCrossingPoint.set(k, Vec2{0, 0}, ions.size());
    document->project().setSimulations({std::make_shared<Simulation>(parameters, ions)});
    document->save(shellui::qpath(path));
}

// Product › "Project", the Simulation tab clicked, each text typed into its
// field after a click into it and committed with Return, "OK" clicked.
using FieldOf = paneware::NumberField* (*)(ProjectSimulationTab&);

void typeIntoSimulationTab(DocumentWindow& window, QMenuBar* menuBar,
                           const std::vector<std::pair<FieldOf, QString>>& entries) {
    QAction* item = testsupport::menuItem(menuBar, "Product", "Project");
    ASSERT_NE(item, nullptr);
    item->trigger();
    ProjectDialog* dialog = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        dialog = qobject_cast<ProjectDialog*>(window.sheets().currentSheet());
        return dialog && dialog->isVisible();
    }));
    QTest::mouseClick(dialog->tabs()->tabItem(3), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->simulationTab()->isVisible(); }));
    for (const auto& [which, text] : entries) {
        paneware::NumberField* field = which(*dialog->simulationTab());
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(field->refusal().isEmpty()) << text.toStdString() << ": " << field->refusal().toStdString();
    }
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
}

// A crossing range wider than the largest float (x from -3e38 to 3e38 mm):
// the ions crossing at 0 are counted in the middle column of the x-plane map,
// as they lie in the middle of the range, not all in its first column.
TEST(EntryEdges, AnXPlaneRangeWiderThanAFloatPlacesTheIonsWhereTheyCross) {
    testsupport::TempDir dir;
    writeCrossingDocument(dir / "crossing.qnf");
    shellui::Shell s;
    s.shell->start({shellui::qpath(dir / "crossing.qnf")});
    DocumentWindow* window = s.currentWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->session().dataModel().isIdle(); }));

    QComboBox* categories = window->dataView()->categoryCombo();
    categories->setFocus();
    QTest::keyClicks(categories, QStringLiteral("I"));
    ASSERT_EQ(window->session().navigationModel().selectedCategory(), Category::ionBeam);
    QTest::keyClick(window->dataView()->mapCombo(), Qt::Key_Down);  // from the sensor to the x plane
    ASSERT_EQ(window->session().navigationModel().selectedMapID(), IonBeamMap::xPlane);
    AnalysisView* view = window->analysisView();
    ASSERT_NE(view, nullptr);
    auto* model = qobject_cast<IonBeamViewModel*>(&view->model());
    ASSERT_NE(model, nullptr);
    model->setColorCode(ColorCode::ionDensity);

    using Tab = ProjectSimulationTab;
    ASSERT_NO_FATAL_FAILURE(
        typeIntoSimulationTab(*window, s.onlyContainer()->menuBar(),
                              {{[](Tab& t) { return t.boundaryFields(0)[0]; }, QStringLiteral("-3e38")},
                               {[](Tab& t) { return t.boundaryFields(0)[1]; }, QStringLiteral("3e38")}}));

    // The columns of the cells that count ions, once the map of the new range is shown.
    const auto filledColumns = [&]() -> std::optional<std::set<std::int64_t>> {
        const auto map = std::dynamic_pointer_cast<const IonBeamPlotData>(model->data());
        if (!map || model->isProcessing() || map->xRange != std::vector<double>{-3e38f, 3e38f}) return std::nullopt;
        std::set<std::int64_t> columns;
        for (std::size_t c = 0; c < map->cells.size(); ++c)
            if (map->cells[c] > 0) columns.insert(static_cast<std::int64_t>(c) % map->cellsPerAxis);
        return columns;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return filledColumns().has_value(); }));
    const std::int64_t n = window->session().project().mapBins();
    EXPECT_EQ(*filledColumns(), std::set<std::int64_t>{n / 2});
    EXPECT_FALSE(model->emptyReason());
}

// A τ range the dialog takes (start below end) whose times of flight pass the
// largest float: the mass line is empty and says why and what helps, instead
// of saying that no ion reaches the sensor in the range.
TEST(EntryEdges, ATauRangeBeyondTheTimesAPlotHoldsSaysWhy) {
    testsupport::TempDir dir;
    shellui::Shell s;
    DocumentWindow* window = shellui::startOnAnalysisCopy(s, dir.path());
    ASSERT_NE(window, nullptr);
    AnalysisView* view = window->analysisView();
    ASSERT_NE(view, nullptr);
    AnalysisViewModel& model = view->model();
    const auto settled = [&] {
        return !model.isProcessing() && !model.debouncer().isPending() && window->session().dataModel().isIdle();
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return settled() && model.data(); }));

    using Tab = ProjectSimulationTab;
    const auto typeTau = [&](const QString& start, const QString& end) {
        typeIntoSimulationTab(
            *window, s.onlyContainer()->menuBar(),
            {{[](Tab& t) { return t.tauStartField(); }, start}, {[](Tab& t) { return t.tauEndField(); }, end}});
    };
    ASSERT_NO_FATAL_FAILURE(typeTau(QStringLiteral("-3e38"), QStringLiteral("3e38")));
    const AnalysisViewModel::EmptyReason says{
        QStringLiteral("The \u03c4 range from -3e+38 to 3e+38 reaches times of flight beyond the largest number a "
                       "plot can hold"),
        QStringLiteral("Project \u203a Simulation \u203a take a narrower \u03c4 range")};
    EXPECT_TRUE(testsupport::waitUntil([&] { return settled() && !model.data() && model.emptyReason() == says; }))
        << model.emptyReason().value_or(AnalysisViewModel::EmptyReason{}).reason.toStdString();

    // A range of times the plot holds draws the line again.
    ASSERT_NO_FATAL_FAILURE(typeTau(QStringLiteral("0.9"), QStringLiteral("1.1")));
    EXPECT_TRUE(testsupport::waitUntil([&] { return settled() && model.data() && !model.emptyReason(); }));
}

}  // namespace
