#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <QUndoStack>

#include <cmath>
#include <functional>

#include "EditingTestSupport.h"
#include "support/WaitUntil.h"
#include "Paneware/NumberField.h"
#include "Paneware/PrimaryButton.h"
#include "Paneware/TabBarView.h"
#include "app/model/EnergyDistribution.h"
#include "app/viewmodels/ProjectViewModel.h"
#include "app/views/editing/ProjectDialog.h"
#include "app/views/editing/ProjectTabs.h"

using namespace corvelian;
using editingtest::commit;
using editingtest::ListWindow;

namespace {

ProjectDialog* openDialog(ListWindow& w) {
    w.list->setupButton()->click();
    return w.sheet<ProjectDialog>();
}


void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

}  // namespace

TEST(ProjectDialog, HasFourTabsOnABarAtTheTop) {
    ListWindow w;
    ProjectDialog* dialog = openDialog(w);
    ASSERT_NE(dialog, nullptr);
    paneware::TabBarView* tabs = dialog->tabs();
    EXPECT_EQ(tabs->tabText(), (QStringList{"General", "Instrument", "Plasma Properties", "Simulation"}));
    EXPECT_EQ(tabs->tabIconNames(), (QStringList{"gearshape", "wrench.and.screwdriver", "bolt", "pc"}));
    EXPECT_EQ(tabs->selection(), 0);
    EXPECT_EQ(tabs->bar()->height(), 75);
    // Each page, in the area that scrolls it on a small screen.
    for (int i = 0; i < 4; ++i) {
        auto* area = qobject_cast<QScrollArea*>(tabs->page(i));
        ASSERT_NE(area, nullptr) << i;
        EXPECT_GE(area->widget()->minimumWidth(), 450) << i;
    }
    EXPECT_EQ(dialog->okButton()->text(), QStringLiteral("OK"));
}

TEST(ProjectDialog, CancelLeavesTheProjectAndOkTakesTheEdit) {
    ListWindow w;
    ProjectDialog* dialog = openDialog(w);
    QTest::keyClicks(dialog->generalTab()->nameField(), QStringLiteral(" B"));
    EXPECT_EQ(dialog->model().project().projectName, QStringLiteral("Untitled B"));
    dialog->cancelButton()->click();
    EXPECT_EQ(w.project().projectName, QStringLiteral("Untitled"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    dialog = openDialog(w);
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->generalTab()->nameField(), QStringLiteral(" C"));
    dialog->generalTab()->descriptionField()->setPlainText(QStringLiteral("two\nlines"));
    QSignalSpy reload(&w.project(), &Project::reload);
    dialog->okButton()->click();
    EXPECT_EQ(w.project().projectName, QStringLiteral("Untitled C"));
    EXPECT_EQ(w.project().projectDescription, QStringLiteral("two\nlines"));
    EXPECT_EQ(reload.count(), 1);
    EXPECT_EQ(w.sheets->currentSheet(), nullptr);
}

TEST(ProjectDialog, TheDateRowsAreNamedStepsOfTheDialogsStack) {
    ListWindow w;
    const QDateTime created = w.project().projectGenerated;
    ProjectDialog* dialog = openDialog(w);
    QUndoStack* stack = dialog->undoStack();
    const struct {
        QDateTimeEdit* edit;
        const char* name;
        QDateTime (*value)(const ProjectViewModel&);
    } rows[] = {
        {dialog->generalTab()->createdField(), "Created",
         [](const ProjectViewModel& m) { return m.details().generated; }},
        {dialog->generalTab()->changedField(), "Changed",
         [](const ProjectViewModel& m) { return m.details().changed; }},
    };
    const QDateTime edited = QDateTime(QDate(2024, 3, 1), QTime(9, 30));
    for (const auto& row : rows) {
        const QDateTime before = row.value(dialog->model());
        row.edit->setDateTime(edited);
        emit row.edit->editingFinished();
        EXPECT_EQ(row.value(dialog->model()), edited) << row.name;
        EXPECT_EQ(stack->undoText(), QString::fromLatin1(row.name));
        QTest::keyClick(row.edit, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(row.value(dialog->model()), before) << row.name;
        EXPECT_EQ(row.edit->dateTime(), before.toLocalTime()) << row.name;
        QTest::keyClick(row.edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(row.value(dialog->model()), edited) << row.name;
    }
    QPointer<QUndoStack> held = stack;
    dialog->cancelButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(held.isNull());
    EXPECT_EQ(w.project().projectGenerated, created);
}

TEST(ProjectDialog, InstrumentRowsShowAndRebuildTheElectrodes) {
    const auto first = shelltest::flightSimulation("first");
    ListWindow w({first});
    ProjectDialog* dialog = openDialog(w);
    ProjectInstrumentTab* tab = dialog->instrumentTab();
    const ElectrodeFields& target = tab->targetFields();
    EXPECT_EQ(target.radius->text(), QStringLiteral("15.0 mm"));
    EXPECT_EQ(tab->typePicker()->count(), 3);
    EXPECT_EQ(tab->typePicker()->itemText(2), QStringLiteral("Large Area Reflectron"));

    // The fixture's target faces +x at the origin.
    EXPECT_EQ(target.location[0]->text(), QStringLiteral("0.0 mm"));
    EXPECT_EQ(target.direction[0]->text(), QStringLiteral("1.000"));
    // Sixty points wide, or as wide as this platform's font needs for a location such as "-300.0 mm".
    EXPECT_GE(target.location[0]->width(), 60);
    EXPECT_EQ(target.direction[0]->width(), 45);
    commit(target.location[0], QStringLiteral("-300"));
    EXPECT_EQ(target.location[0]->text(), QStringLiteral("-300.0 mm"));
    const QLineEdit& location = *target.location[0];
    EXPECT_LE(location.fontMetrics().horizontalAdvance(location.text()),
              location.contentsRect().marginsRemoved(location.textMargins()).width() - 4);
    commit(target.location[0], QStringLiteral("0"));

    commit(target.radius, QStringLiteral("22"));
    commit(target.direction[0], QStringLiteral("0"));
    commit(target.direction[1], QStringLiteral("1"));
    const DiskElectrode expected(ElectrodeType::solid, {0, 0, 0}, {0, 1, 0}, 22);
    EXPECT_EQ(dialog->model().geometry().target, expected);
    EXPECT_EQ(dialog->model().geometry().target.transform(), expected.transform());

    // Each press fills from the first simulation; the radius stays.
    const auto definition = w.project().targetDefinition();
    ASSERT_TRUE(definition);
    for (int press = 0; press < 2; ++press) {
        commit(target.location[2], QStringLiteral("9"));
        target.fill->click();
        EXPECT_EQ(dialog->model().geometry().target.location, definition->location);
        EXPECT_EQ(dialog->model().geometry().target.direction, definition->direction);
        EXPECT_EQ(dialog->model().geometry().target.radius, 22.0f);
        EXPECT_EQ(target.radius->text(), QStringLiteral("22.0 mm"));
    }

    QSignalSpy targetSubject(&w.project(), &Project::targetDefinitionDidChange);
    QSignalSpy sensorSubject(&w.project(), &Project::sensorDefinitionDidChange);
    dialog->okButton()->click();
    EXPECT_EQ(targetSubject.count(), 1);
    EXPECT_EQ(sensorSubject.count(), 0);
    EXPECT_EQ(w.project().geometry().target.radius, 22.0f);
    ASSERT_TRUE(shelltest::waitIdle(*w.session));
}

TEST(ProjectDialog, AnElectrodeNumberBeyondSinglePrecisionIsRefused) {
    ListWindow w;
    ProjectDialog* dialog = openDialog(w);
    const ElectrodeFields& target = dialog->instrumentTab()->targetFields();
    const ElectrodeFields& sensor = dialog->instrumentTab()->sensorFields();
    const InstrumentGeometry before = dialog->model().geometry();
    for (paneware::NumberField* field : {target.radius, target.location[1], sensor.direction[2]}) {
        commit(field, QStringLiteral("1e300"));
        EXPECT_TRUE(field->refusal().startsWith(QStringLiteral("“1e300” is refused."))) << field->objectName().toStdString();
    }
    EXPECT_TRUE(dialog->model().geometry() == before);
}

TEST(ProjectDialog, OnlyTheDateRowsRecordUndoSteps) {
    ListWindow w({shelltest::flightSimulation("first")});
    ProjectDialog* dialog = openDialog(w);
    const struct {
        const char* row;
        std::function<void(ProjectDialog&)> edit;
    } rows[] = {
        {"name", [](ProjectDialog& d) { QTest::keyClicks(d.generalTab()->nameField(), QStringLiteral(" B")); }},
        {"description",
         [](ProjectDialog& d) { QTest::keyClicks(d.generalTab()->descriptionField(), QStringLiteral("lab")); }},
        {"type", [](ProjectDialog& d) { choose(d.instrumentTab()->typePicker(), 1); }},
        {"radius", [](ProjectDialog& d) { commit(d.instrumentTab()->targetFields().radius, QStringLiteral("20")); }},
        {"fill", [](ProjectDialog& d) { d.instrumentTab()->sensorFields().fill->click(); }},
        {"distribution", [](ProjectDialog& d) { choose(d.plasmaTab()->distributionPicker(), 3); }},
        {"temperature", [](ProjectDialog& d) { commit(d.plasmaTab()->temperatureField(), QStringLiteral("2")); }},
        {"kappa", [](ProjectDialog& d) { commit(d.plasmaTab()->kappaField(), QStringLiteral("3")); }},
        {"tau", [](ProjectDialog& d) { commit(d.simulationTab()->tauStartField(), QStringLiteral("0.8")); }},
        {"range", [](ProjectDialog& d) { commit(d.simulationTab()->boundaryFields(0)[1], QStringLiteral("250")); }},
        {"bins", [](ProjectDialog& d) { commit(d.simulationTab()->binsField(), QStringLiteral("60")); }},
    };
    for (const auto& r : rows) {
        r.edit(*dialog);
        EXPECT_EQ(dialog->undoStack()->count(), 0) << r.row;
    }
    // The edits arrived.
    EXPECT_EQ(dialog->model().project().projectName, QStringLiteral("Untitled B"));
    EXPECT_EQ(dialog->model().ranges().mapBins, 60);
    EXPECT_EQ(dialog->model().project().energyDistribution(), EnergyDistribution::kappa(2, 3));
}

TEST(ProjectDialog, ATypeOnlyChangeSendsNoElectrodeSubject) {
    ListWindow w;
    ProjectDialog* dialog = openDialog(w);
    choose(dialog->instrumentTab()->typePicker(), 2);
    QSignalSpy targetSubject(&w.project(), &Project::targetDefinitionDidChange);
    QSignalSpy sensorSubject(&w.project(), &Project::sensorDefinitionDidChange);
    dialog->okButton()->click();
    EXPECT_EQ(w.project().spectrometerType, SpectrometerType::largeAreaReflectron);
    EXPECT_EQ(targetSubject.count(), 0);
    EXPECT_EQ(sensorSubject.count(), 0);
}

TEST(ProjectDialog, InANewProjectTheFillButtonsDoNothing) {
    ListWindow w;
    ProjectDialog* dialog = openDialog(w);
    const DiskElectrode before = dialog->model().geometry().ionSensor;
    dialog->instrumentTab()->sensorFields().fill->click();
    EXPECT_EQ(dialog->model().geometry().ionSensor, before);
}

TEST(ProjectDialog, PlasmaRowsFollowTheDistributionAndKeepTheirValues) {
    ListWindow w;
    ProjectDialog* dialog = openDialog(w);
    ProjectPlasmaTab* tab = dialog->plasmaTab();
    EXPECT_EQ(tab->temperatureField()->text(), QStringLiteral("1.00 eV"));
    const struct {
        int index;
        bool temperature;
        bool kappa;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, false}, {3, true, true}};
    for (const auto& c : cases) {
        choose(tab->distributionPicker(), c.index);
        EXPECT_EQ(tab->showsTemperature(), c.temperature) << c.index;
        EXPECT_EQ(tab->showsKappa(), c.kappa) << c.index;
    }
    commit(tab->kappaField(), QStringLiteral("2.5"));
    commit(tab->temperatureField(), QStringLiteral("3"));
    EXPECT_EQ(tab->kappaField()->text(), QStringLiteral("2.5"));
    choose(tab->distributionPicker(), 0);
    choose(tab->distributionPicker(), 3);
    EXPECT_EQ(dialog->model().project().energyDistribution(), EnergyDistribution::kappa(3, 2.5f));
    QSignalSpy plasma(&w.project(), &Project::plasmaParametersDidChange);
    dialog->okButton()->click();
    EXPECT_EQ(plasma.count(), 1);
    EXPECT_EQ(w.project().energyDistribution(), EnergyDistribution::kappa(3, 2.5f));
    ASSERT_TRUE(shelltest::waitIdle(*w.session));
}

// Choosing "Kappa" from the keyboard after another distribution shows a kappa
// value the field takes, and "OK" stores a distribution that weights ions:
// the 1 the other distributions carry has no kappa shape.
TEST(ProjectDialog, ChoosingKappaStartsFromAKappaTheFieldTakes) {
    ListWindow w;
    w.project().setEnergyDistribution(EnergyDistribution::maxwellBoltzman(2));
    ProjectDialog* dialog = openDialog(w);
    ProjectPlasmaTab* tab = dialog->plasmaTab();
    QComboBox* picker = tab->distributionPicker();
    ASSERT_EQ(picker->currentIndex(), 2);
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);
    ASSERT_EQ(picker->currentText(), QStringLiteral("Kappa"));
    ASSERT_TRUE(tab->showsKappa());
    const QString shown = tab->kappaField()->text();
    EXPECT_EQ(shown, QStringLiteral("2"));
    commit(tab->kappaField(), shown);  // the shown value, entered again, is taken
    EXPECT_EQ(tab->kappaField()->refusal(), QString());
    dialog->okButton()->click();
    EXPECT_EQ(w.project().energyDistribution(), EnergyDistribution::kappa(2, 2));
    const std::vector<float> energies{0.5f, 1, 4};
    for (float weight : w.project().energyDistribution().binWeights(energies, 0.5f))
        EXPECT_TRUE(std::isfinite(weight) && weight > 0) << weight;
    ASSERT_TRUE(shelltest::waitIdle(*w.session));
}

TEST(ProjectDialog, SimulationTabShowsRangesPlanesAndBins) {
    EXPECT_EQ(planeTitle('x', 12.6f), QStringLiteral("x = 13mm Plane"));
    EXPECT_EQ(planeTitle('z', -0.4f), QStringLiteral("z = -0mm Plane"));
    ListWindow w;
    w.project().modifyGeometry([&](InstrumentGeometry& g) { g.yPlanePosition = 12.6f; });
    ProjectDialog* dialog = openDialog(w);
    ProjectSimulationTab* tab = dialog->simulationTab();
    EXPECT_EQ(tab->planeTitles()[0]->text(), QStringLiteral("x = 0mm Plane"));
    EXPECT_EQ(tab->planeTitles()[1]->text(), QStringLiteral("y = 13mm Plane"));
    EXPECT_EQ(tab->boundaryFields(0)[0]->text(), QStringLiteral("100 mm"));
    EXPECT_EQ(tab->boundaryFields(2)[2]->text(), QStringLiteral("-100 mm"));
    EXPECT_EQ(tab->boundaryFields(1)[0]->width(), 90);
    EXPECT_EQ(tab->tauStartField()->text(), QStringLiteral("0.9"));
    EXPECT_EQ(tab->tauEndField()->text(), QStringLiteral("1.1"));
    EXPECT_EQ(tab->tauStartField()->width(), 70);
    EXPECT_EQ(tab->binsField()->text(), QStringLiteral("50"));

    commit(tab->boundaryFields(1)[3], QStringLiteral("250"));
    commit(tab->tauEndField(), QStringLiteral("1.3"));
    commit(tab->binsField(), QStringLiteral("80"));
    dialog->okButton()->click();
    EXPECT_EQ(w.project().analysisSettings().yCrossingRange.y1, 250.0f);
    EXPECT_EQ(w.project().analysisSettings().tauRange, (std::vector<float>{0.9f, 1.3f}));
    EXPECT_EQ(w.project().mapBins(), 80);
}

TEST(ProjectDialog, SwitchingTabsKeepsTheEdits) {
    ListWindow w;
    ProjectDialog* dialog = openDialog(w);
    dialog->tabs()->setSelection(2);
    choose(dialog->plasmaTab()->distributionPicker(), 3);
    dialog->tabs()->setSelection(0);
    dialog->tabs()->setSelection(2);
    EXPECT_EQ(dialog->plasmaTab()->distributionPicker()->currentIndex(), 3);
    EXPECT_TRUE(dialog->plasmaTab()->showsKappa());
}

// Values the analyses cannot use are refused where they are typed, with the
// reason on the field and at the foot of the dialog: an electrode radius or a
// temperature of 0 or below, a kappa of 3/2 or below (the distribution's shape
// has no value there), bins per dimension beyond what "OK" carries over, and
// ranges whose ends would be inverted. "OK" takes what was taken.
TEST(ProjectDialog, ValuesTheAnalysesCannotUseAreRefused) {
    ListWindow w;
    w.project().setEnergyDistribution(EnergyDistribution::kappa(2, 5));
    const std::int64_t bins = w.project().mapBins();
    ProjectDialog* dialog = openDialog(w);
    auto* note = dialog->findChild<QLabel*>(QStringLiteral("refusalNote"));
    ASSERT_NE(note, nullptr);
    ProjectSimulationTab* tab = dialog->simulationTab();
    const struct {
        const char* what;
        paneware::NumberField* field;
        const char* typed;
        const char* note;
    } cases[] = {
        {"temperature", dialog->plasmaTab()->temperatureField(), "-1",
         "Plasma Temperature: “-1” is refused. Takes a number above 0 eV, up to 3.4e+38 eV."},
        {"temperature", dialog->plasmaTab()->temperatureField(), "0",
         "Plasma Temperature: “0” is refused. Takes a number above 0 eV, up to 3.4e+38 eV."},
        {"target radius of 0", dialog->instrumentTab()->targetFields().radius, "0",
         "Target Radius: “0” is refused. Takes a number above 0 mm, up to 3.4e+38 mm."},
        {"sensor radius below 0", dialog->instrumentTab()->sensorFields().radius, "-15",
         "Ion Sensor Radius: “-15” is refused. Takes a number above 0 mm, up to 3.4e+38 mm."},
        {"kappa at its limit", dialog->plasmaTab()->kappaField(), "1.5",
         "Plasma Kappa: “1.5” is refused. Takes a number above 1.5, up to 3.4e+38."},
        {"kappa below its limit", dialog->plasmaTab()->kappaField(), "1.2",
         "Plasma Kappa: “1.2” is refused. Takes a number above 1.5, up to 3.4e+38."},
        {"a single bin", tab->binsField(), "1",
         "Bins per Dimension: “1” is refused. Takes a whole number from 2 to 500."},
        {"too many bins", tab->binsField(), "501",
         "Bins per Dimension: “501” is refused. Takes a whole number from 2 to 500."},
        {"τ start above the end", tab->tauStartField(), "1.2",
         "τ range start: “1.2” is refused. Takes a number below the end of the range, 1.1."},
        {"τ end below the start", tab->tauEndField(), "0.8",
         "τ range end: “0.8” is refused. Takes a number above the start of the range, 0.9."},
        {"x range turned round", tab->boundaryFields(0)[1], "50",
         "x Plane, x to: “50” is refused. Takes a number above the start of the range, 100 mm."},
        {"y range of no width", tab->boundaryFields(2)[2], "100",
         "z Plane, y from: “100” is refused. Takes a number below the end of the range, 100 mm."},
    };
    for (const auto& c : cases) {
        commit(c.field, QString::fromUtf8(c.typed));
        EXPECT_EQ(note->text(), QString::fromUtf8(c.note)) << c.what;
        EXPECT_EQ(c.field->text(), QString::fromUtf8(c.typed)) << c.what;
    }
    // The end corrected, the start refused against the old end lies below it: taken.
    commit(tab->tauEndField(), QStringLiteral("1.3"));
    EXPECT_EQ(tab->tauStartField()->refusal(), QString());
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("z Plane, y from: ")));
    // The limits themselves are taken.
    commit(dialog->plasmaTab()->kappaField(), QStringLiteral("1.6"));
    commit(tab->binsField(), QStringLiteral("500"));
    EXPECT_EQ(dialog->plasmaTab()->kappaField()->refusal(), QString());
    EXPECT_EQ(tab->binsField()->refusal(), QString());
    // "OK" stays on the entries still refused, the last one first, until each
    // is typed again: here as the value the field held.
    dialog->okButton()->click();
    EXPECT_EQ(w.sheets->currentSheet(), dialog);
    EXPECT_EQ(dialog->focusWidget(), tab->boundaryFields(2)[2]);
    for (paneware::NumberField* field : dialog->findChildren<paneware::NumberField*>())
        if (field->holdsRefusedEntry()) commit(field, field->textFor(field->value()));
    dialog->okButton()->click();
    EXPECT_EQ(w.sheets->currentSheet(), nullptr);
    EXPECT_TRUE(w.project().energyDistribution() == EnergyDistribution::kappa(2, 1.6f));
    EXPECT_EQ(w.project().geometry().target.radius, 15.0f);
    EXPECT_EQ(w.project().geometry().ionSensor.radius, 15.0f);
    EXPECT_NE(bins, 500);
    EXPECT_EQ(w.project().mapBins(), 500);
    EXPECT_EQ(w.project().analysisSettings().tauRange, (std::vector<float>{1.2f, 1.3f}));
    EXPECT_EQ(w.project().analysisSettings().xCrossingRange.x1, 300.0f);
    EXPECT_EQ(w.project().analysisSettings().zCrossingRange.y0, -100.0f);
}

// A document may hold values its fields would refuse if typed (written
// elsewhere, or before the rules): the dialog opens with such a field marked
// and its refusal at the foot, as a typed value's; "OK" closes and writes
// nothing refused, so the document keeps what it held (bins beyond 2 to 500
// are carried over as the nearest limit, as ever). A valid document opens
// with no refusal, also with the kappa row hidden.
TEST(ProjectDialog, StoredValuesTheFieldsWouldRefuseAreRefusedOnOpening) {
    const struct {
        const char* what;
        std::function<void(Project&)> store;
        std::function<paneware::NumberField*(ProjectDialog&)> field;
        const char* note;
        std::function<bool(const Project&)> kept;
    } cases[] = {
        {"kappa below its limit", [](Project& p) { p.setEnergyDistribution(EnergyDistribution::kappa(2, 1.2f)); },
         [](ProjectDialog& d) { return d.plasmaTab()->kappaField(); },
         "Plasma Kappa: “1.2” is refused. Takes a number above 1.5, up to 3.4e+38.",
         [](const Project& p) { return p.energyDistribution() == EnergyDistribution::kappa(2, 1.2f); }},
        {"temperature of 0", [](Project& p) { p.setEnergyDistribution(EnergyDistribution::maxwellBoltzman(0)); },
         [](ProjectDialog& d) { return d.plasmaTab()->temperatureField(); },
         "Plasma Temperature: “0.00 eV” is refused. Takes a number above 0 eV, up to 3.4e+38 eV.",
         [](const Project& p) { return p.energyDistribution() == EnergyDistribution::maxwellBoltzman(0); }},
        {"a single bin", [](Project& p) { p.setMapBins(1); }, [](ProjectDialog& d) { return d.simulationTab()->binsField(); },
         "Bins per Dimension: “1” is refused. Takes a whole number from 2 to 500.",
         [](const Project& p) { return p.mapBins() == 2; }},
        {"too many bins", [](Project& p) { p.setMapBins(501); },
         [](ProjectDialog& d) { return d.simulationTab()->binsField(); },
         "Bins per Dimension: “501” is refused. Takes a whole number from 2 to 500.",
         [](const Project& p) { return p.mapBins() == 500; }},
        {"target radius of 0", [](Project& p) { p.modifyGeometry([](InstrumentGeometry& g) { g.target.radius = 0; }); },
         [](ProjectDialog& d) { return d.instrumentTab()->targetFields().radius; },
         "Target Radius: “0.0 mm” is refused. Takes a number above 0 mm, up to 3.4e+38 mm.",
         [](const Project& p) { return p.geometry().target.radius == 0.0f; }},
        {"sensor radius below 0",
         [](Project& p) { p.modifyGeometry([](InstrumentGeometry& g) { g.ionSensor.radius = -15; }); },
         [](ProjectDialog& d) { return d.instrumentTab()->sensorFields().radius; },
         "Ion Sensor Radius: “-15.0 mm” is refused. Takes a number above 0 mm, up to 3.4e+38 mm.",
         [](const Project& p) { return p.geometry().ionSensor.radius == -15.0f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListWindow w;
        c.store(w.project());
        QTest::mouseClick(w.list->setupButton(), Qt::LeftButton);
        ProjectDialog* dialog = w.sheet<ProjectDialog>();
        ASSERT_NE(dialog, nullptr);
        auto* note = dialog->findChild<QLabel*>(QStringLiteral("refusalNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_FALSE(note->isHidden());
        EXPECT_EQ(note->text(), QString::fromUtf8(c.note));
        paneware::NumberField* field = c.field(*dialog);
        EXPECT_EQ(QString(field->accessibleName() + QStringLiteral(": ") + field->refusal()), QString::fromUtf8(c.note));
        EXPECT_FALSE(field->styleSheet().isEmpty());  // the red frame
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        EXPECT_EQ(w.sheets->currentSheet(), nullptr);
        EXPECT_TRUE(c.kept(w.project()));
    }

    for (const EnergyDistribution& distribution :
         {EnergyDistribution::kappa(2, 5), EnergyDistribution::maxwellBoltzman(2), EnergyDistribution::uniform()}) {
        ListWindow valid;
        valid.project().setEnergyDistribution(distribution);
        QTest::mouseClick(valid.list->setupButton(), Qt::LeftButton);
        ProjectDialog* dialog = valid.sheet<ProjectDialog>();
        ASSERT_NE(dialog, nullptr);
        auto* note = dialog->findChild<QLabel*>(QStringLiteral("refusalNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isHidden());
        EXPECT_EQ(note->text(), QString());
        for (const paneware::NumberField* field : dialog->findChildren<paneware::NumberField*>())
            EXPECT_EQ(field->refusal(), QString()) << field->accessibleName().toStdString();
    }
}

// "OK" clicked while a field on another page holds an entry it refused: the
// dialog brings that page up with the field focused and its text selected,
// and stores nothing; the entry corrected, "OK" takes it.
TEST(ProjectDialog, OkBringsBackAnEntryTheDialogRefused) {
    ListWindow w;
    ProjectDialog* dialog = openDialog(w);
    ASSERT_NE(dialog, nullptr);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::mouseClick(dialog->tabs()->tabItem(1), Qt::LeftButton);
    paneware::NumberField* radius = dialog->instrumentTab()->targetFields().radius;
    QTest::mouseClick(radius, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), radius);
    radius->selectAll();
    QTest::keyClicks(radius, QStringLiteral("12x"));
    QTest::mouseClick(dialog->tabs()->tabItem(0), Qt::LeftButton);
    ASSERT_EQ(dialog->tabs()->selection(), 0);

    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(w.sheets->currentSheet(), dialog);
    EXPECT_EQ(dialog->tabs()->selection(), 1);
    EXPECT_EQ(QApplication::focusWidget(), radius);
    EXPECT_EQ(radius->selectedText(), QStringLiteral("12x"));
    EXPECT_EQ(w.project().geometry().target.radius, 15.0f);

    QTest::keyClicks(radius, QStringLiteral("12"));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(w.sheets->currentSheet(), nullptr);
    EXPECT_EQ(w.project().geometry().target.radius, 12.0f);
}

// An orientation typed down to (0, 0, 0) has no direction, so no ion would hit
// the electrode: "OK" does not take it and the foot of the dialog says why
// until a component is given again (a field's refusal it covered shows
// again); then "OK" takes the edit.
TEST(ProjectDialog, OkRefusesAnOrientationOfNoDirection) {
    ListWindow w;
    const DiskElectrode before = w.project().geometry().ionSensor;
    ProjectDialog* dialog = openDialog(w);
    auto* note = dialog->findChild<QLabel*>(QStringLiteral("refusalNote"));
    ASSERT_NE(note, nullptr);
    const ElectrodeFields& sensor = dialog->instrumentTab()->sensorFields();
    for (paneware::NumberField* component : sensor.direction) commit(component, QStringLiteral("0"));
    dialog->okButton()->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);  // still open, not accepted
    EXPECT_EQ(note->text(), QStringLiteral("Ion Sensor Orientation: (0, 0, 0) is refused. Takes an orientation with a "
                                           "component other than 0."));
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(w.project().geometry().ionSensor, before);
    commit(sensor.direction[2], QStringLiteral("1"));
    EXPECT_TRUE(note->isHidden());
    EXPECT_EQ(note->text(), QString());
    // Under a field's refusal: the orientation's covers it, and goes again.
    commit(dialog->plasmaTab()->temperatureField(), QStringLiteral("0"));
    commit(sensor.direction[2], QStringLiteral("0"));
    dialog->okButton()->click();
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Ion Sensor Orientation: ")));
    commit(sensor.direction[2], QStringLiteral("1"));
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), QStringLiteral("Plasma Temperature: “0” is refused. Takes a number above 0 eV, up to "
                                           "3.4e+38 eV."));
    commit(dialog->plasmaTab()->temperatureField(), QStringLiteral("1"));
    EXPECT_TRUE(note->isHidden());
    dialog->okButton()->click();
    EXPECT_EQ(w.project().geometry().ionSensor.direction, (std::vector<float>{0, 0, 1}));
}

// The foot of the dialog keeps saying why "OK" refuses the orientation while
// the fields' refusals come and go, and once the orientation has a direction
// again it repeats the refusal of the field refused last, as it did before.
TEST(ProjectDialog, TheOrientationsRefusalStandsBesideTheFieldsRefusals) {
    ListWindow w;
    ProjectDialog* dialog = openDialog(w);
    auto* note = dialog->findChild<QLabel*>(QStringLiteral("refusalNote"));
    ASSERT_NE(note, nullptr);
    const QString orientation = QStringLiteral(
        "Ion Sensor Orientation: (0, 0, 0) is refused. Takes an orientation with a component other than 0.");
    const QString temperature =
        QStringLiteral("Plasma Temperature: \u201C0\u201D is refused. Takes a number above 0 eV, up to 3.4e+38 eV.");
    const ElectrodeFields& sensor = dialog->instrumentTab()->sensorFields();
    commit(dialog->simulationTab()->binsField(), QStringLiteral("1"));
    commit(dialog->plasmaTab()->temperatureField(), QStringLiteral("0"));
    ASSERT_EQ(note->text(), temperature);
    for (paneware::NumberField* component : sensor.direction) commit(component, QStringLiteral("0"));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(note->text(), orientation);

    commit(sensor.direction[2], QStringLiteral("1"));
    EXPECT_EQ(note->text(), temperature);

    commit(sensor.direction[2], QStringLiteral("0"));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_EQ(note->text(), orientation);
    commit(dialog->plasmaTab()->temperatureField(), QStringLiteral("1"));
    commit(dialog->simulationTab()->binsField(), QStringLiteral("50"));
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), orientation);
    commit(sensor.direction[2], QStringLiteral("1"));
    EXPECT_TRUE(note->isHidden());
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(w.sheets->currentSheet(), nullptr);
    EXPECT_EQ(w.project().geometry().ionSensor.direction, (std::vector<float>{0, 0, 1}));
}

// An orientation is typed one component at a time and need not have length 1:
// the electrode takes the frame of the unit normal along it.
TEST(ProjectDialog, ATypedOrientationGivesTheFrameOfItsUnitNormal) {
    const struct {
        std::array<const char*, 3> typed;
        std::vector<float> unit;
    } cases[] = {
        {{"3", "4", "0"}, {0.6f, 0.8f, 0}},
        {{"0.5", "0", "0.5"}, {0.70710677f, 0, 0.70710677f}},
        {{"0", "0", "-2"}, {0, 0, -1}},
        {{"0.6", "0.8", "0"}, {0.6f, 0.8f, 0}},
    };
    for (const auto& c : cases) {
        ListWindow w;
        ProjectDialog* dialog = openDialog(w);
        const ElectrodeFields& sensor = dialog->instrumentTab()->sensorFields();
        for (int i = 0; i < 3; ++i) commit(sensor.direction[i], QString::fromUtf8(c.typed[i]));
        dialog->okButton()->click();
        const DiskElectrode& stored = w.project().geometry().ionSensor;
        const DiskElectrode unit(stored.type, stored.location, c.unit, stored.radius);
        const std::vector<float> turned = stored.transform().rotate(c.unit);
        const std::vector<float> expected = unit.transform().rotate(c.unit);
        ASSERT_EQ(turned.size(), 3u) << c.typed[0];
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(turned[k], expected[k], 1e-5f) << c.typed[0] << " " << k;
        EXPECT_NEAR(turned[0], 1.0f, 1e-5f) << c.typed[0];  // the normal is the frame's x axis
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(stored.locationInDiscCoordinates()[k], unit.locationInDiscCoordinates()[k], 1e-3f)
                << c.typed[0];
    }
}

// By keyboard alone: the dialog opens in the name field; Tab leaves the
// description for the tab bar without typing into it, Space opens a tab,
// Tab goes on to "OK", and Return there takes the edit.
TEST(ProjectDialog, KeyboardAloneReachesEveryTabAndLeavesTheDescription) {
    ListWindow w;
    ProjectDialog* dialog = openDialog(w);
    ASSERT_NE(dialog, nullptr);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    paneware::TabBarView* tabs = dialog->tabs();
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->generalTab()->nameField()->hasFocus(); }));

    QPlainTextEdit* description = dialog->generalTab()->descriptionField();
    QTest::mouseClick(description->viewport(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return description->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("two"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(description->toPlainText(), QStringLiteral("two"));
    ASSERT_EQ(QApplication::focusWidget(), tabs->tabItem(0));
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), tabs->tabItem(3));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(tabs->selection(), 3);
    EXPECT_TRUE(tabs->currentPage()->isAncestorOf(dialog->simulationTab()));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dialog->okButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.project().projectDescription, QStringLiteral("two"));
    EXPECT_EQ(w.sheets->currentSheet(), nullptr);
}

namespace {

// The description field of a freshly opened dialog, focused by a click.
QPlainTextEdit* focusedDescription(ProjectDialog* dialog) {
    dialog->activateWindow();
    QPlainTextEdit* description = dialog->generalTab()->descriptionField();
    QTest::mouseClick(description->viewport(), Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitUntil([&] { return description->hasFocus(); }));
    return description;
}

void paste(const QString& text) {
    QApplication::clipboard()->setText(text);
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Paste);
}

}  // namespace

// A word of 100 000 characters took seconds to lay out at word boundaries (the
// window hung); such a word is wrapped anywhere, ordinary prose as before.
// Past 100 000 characters a paste is refused whole, with a note that says so.
TEST(ProjectDialog, PastingIntoTheDescription) {
    QString prose;
    while (prose.size() < 3000) prose += QStringLiteral("ion flight times and their spread ");
    QString hyphenated;
    for (int i = 0; i < 2500; ++i) hyphenated += QStringLiteral(u"x\u2011");
    QString manyLongWords;
    for (int i = 0; i < 50; ++i) manyLongWords += QString(1999, QLatin1Char('w')) + QLatin1Char(' ');
    const struct {
        const char* name;
        QString text;
        bool taken;
        QTextOption::WrapMode wrap;
    } cases[] = {
        {"prose", prose, true, QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"one word of 100 000", QString(100'000, QLatin1Char('x')), true, QTextOption::WrapAnywhere},
        {"words of 2000", manyLongWords, true, QTextOption::WrapAnywhere},
        {"joined by non-breaking hyphens", hyphenated, true, QTextOption::WrapAnywhere},
        {"100 001", QString(100'001, QLatin1Char('y')), false, QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"10 MB", QString(10'000'000, QLatin1Char('z')), false, QTextOption::WrapAtWordBoundaryOrAnywhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListWindow w;
        ProjectDialog* dialog = openDialog(w);
        ASSERT_NE(dialog, nullptr);
        QPlainTextEdit* description = focusedDescription(dialog);
        auto* note = dialog->findChild<QLabel*>(QStringLiteral("descriptionLimitNote"));
        ASSERT_NE(note, nullptr);
        paste(c.text);
        const QString expected = c.taken ? c.text : QString();
        ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->model().project().projectDescription == expected; }));
        EXPECT_EQ(description->toPlainText(), expected);
        EXPECT_EQ(description->wordWrapMode(), c.wrap);
        EXPECT_EQ(note->isVisible(), !c.taken);
        if (c.taken) continue;
        EXPECT_EQ(note->text(),
                  QStringLiteral("A description may hold up to 100,000 characters; the text was not added."));
        // The next change that is taken clears the note.
        QTest::keyClick(description, Qt::Key_A);
        EXPECT_EQ(description->toPlainText(), QStringLiteral("a"));
        EXPECT_FALSE(note->isVisible());
    }
}

// Deleting the long word again brings word wrapping back.
TEST(ProjectDialog, DescriptionWrapsAtWordsAgainWhenTheLongWordIsGone) {
    ListWindow w;
    ProjectDialog* dialog = openDialog(w);
    ASSERT_NE(dialog, nullptr);
    QPlainTextEdit* description = focusedDescription(dialog);
    paste(QString(5'000, QLatin1Char('x')));
    ASSERT_EQ(description->wordWrapMode(), QTextOption::WrapAnywhere);
    QTest::keySequence(description, QKeySequence::SelectAll);
    QTest::keyClicks(description, QStringLiteral("short words"));
    EXPECT_EQ(description->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    EXPECT_EQ(dialog->model().project().projectDescription, QStringLiteral("short words"));
}

// A document that already holds a longer description keeps it whole through
// the dialog: it is shown, may be shortened, and grows no further.
TEST(ProjectDialog, AStoredDescriptionPastTheLimitIsKeptWhole) {
    ListWindow w;
    const QString stored = QString(150'000, QLatin1Char('s'));
    w.project().projectDescription = stored;
    ProjectDialog* dialog = openDialog(w);
    ASSERT_NE(dialog, nullptr);
    QPlainTextEdit* description = focusedDescription(dialog);
    EXPECT_EQ(description->toPlainText(), stored);
    EXPECT_EQ(description->wordWrapMode(), QTextOption::WrapAnywhere);
    auto* note = dialog->findChild<QLabel*>(QStringLiteral("descriptionLimitNote"));
    ASSERT_NE(note, nullptr);

    QTest::keyClick(description, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(description, Qt::Key_A);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(dialog->model().project().projectDescription, stored);
    QTest::keyClick(description, Qt::Key_Backspace);
    EXPECT_FALSE(note->isVisible());
    EXPECT_EQ(dialog->model().project().projectDescription, stored.chopped(1));
    dialog->cancelButton()->click();
    EXPECT_EQ(w.project().projectDescription, stored);

    dialog = openDialog(w);
    ASSERT_NE(dialog, nullptr);
    dialog->okButton()->click();
    EXPECT_EQ(w.project().projectDescription, stored);
}

// The field grows with the lines a pasted paragraph wraps into, up to fifteen,
// and shrinks back to five.
TEST(ProjectDialog, DescriptionGrowsWithAPastedParagraph) {
    ListWindow w;
    ProjectDialog* dialog = openDialog(w);
    ASSERT_NE(dialog, nullptr);
    QPlainTextEdit* description = focusedDescription(dialog);
    const int fiveLines = description->height();
    const int lineSpacing = description->fontMetrics().lineSpacing();
    QString paragraph;
    while (paragraph.size() < 3000) paragraph += QStringLiteral("ion flight times and their spread ");
    paste(paragraph);
    ASSERT_GT(description->document()->lineCount(), 15);
    EXPECT_EQ(description->height(), fiveLines + 10 * lineSpacing);
    QTest::keySequence(description, QKeySequence::SelectAll);
    QTest::keyClick(description, Qt::Key_Backspace);
    EXPECT_EQ(description->height(), fiveLines);
}

// A name stored longer than a one-line field takes from the keyboard comes
// back whole from the dialog: shown whole, kept whole through "OK", and an
// edit at its end keeps the rest of it.
TEST(ProjectDialog, AStoredNamePastTheFieldsLimitIsKeptWhole) {
    const QString stored = QString(40'000, QLatin1Char('n')) + QStringLiteral("end");
    ListWindow w;
    w.project().projectName = stored;
    ProjectDialog* dialog = openDialog(w);
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("projectName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().size(), stored.size());
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_EQ(w.sheets->currentSheet(), nullptr);
    EXPECT_TRUE(w.project().projectName == stored);

    dialog = openDialog(w);
    name = dialog->findChild<QLineEdit*>(QStringLiteral("projectName"));
    name->setFocus(Qt::MouseFocusReason);
    name->end(false);
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClicks(name, QStringLiteral("D"));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(w.project().projectName.size(), stored.size());
    EXPECT_TRUE(w.project().projectName == stored.chopped(1) + QStringLiteral("D"));
}

namespace {

// An entry typed into the field as a user does: a click into it, the text
// over what it shows, Tab to leave it.
void typeAndLeave(paneware::NumberField* field, const QString& text) {
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
}

// The picker's option chosen from the keyboard, as a user steps through it.
void chooseByKeys(QComboBox* picker, int index) {
    picker->setFocus(Qt::TabFocusReason);
    while (picker->currentIndex() != index)
        QTest::keyClick(picker, picker->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
}

ProjectDialog* openActiveDialog(ListWindow& w, int tab) {
    ProjectDialog* dialog = openDialog(w);
    if (dialog == nullptr) return nullptr;
    dialog->activateWindow();
    if (!QTest::qWaitForWindowActive(dialog)) return nullptr;
    QTest::mouseClick(dialog->tabs()->tabItem(tab), Qt::LeftButton);
    return dialog;
}

}  // namespace

// An entry a field refused stays, with its reason, when its page shows the
// rows again after an edit elsewhere (the electrode's fields all follow each
// change of the geometry) or a choice that changes the rows; "OK" still
// brings it back to be typed again instead of closing with the stored value.
TEST(ProjectDialog, ARefusedEntryStaysWhenThePageShowsItsRowsAgain) {
    const auto first = shelltest::flightSimulation("first");
    const struct {
        const char* name;
        int tab;
        paneware::NumberField* (*field)(ProjectDialog&);
        std::function<void(ProjectDialog&)> elsewhere;
    } cases[] = {
        {"another number of the electrode", 1,
         [](ProjectDialog& d) { return d.instrumentTab()->targetFields().location[0]; },
         [](ProjectDialog& d) { typeAndLeave(d.instrumentTab()->targetFields().radius, QStringLiteral("20")); }},
        {"a component of the orientation", 1,
         [](ProjectDialog& d) { return d.instrumentTab()->targetFields().direction[0]; },
         [](ProjectDialog& d) { typeAndLeave(d.instrumentTab()->targetFields().direction[1], QStringLiteral("0.5")); }},
        {"the other electrode", 1, [](ProjectDialog& d) { return d.instrumentTab()->sensorFields().radius; },
         [](ProjectDialog& d) { typeAndLeave(d.instrumentTab()->targetFields().location[2], QStringLiteral("3")); }},
        {"the fill of the other electrode", 1,
         [](ProjectDialog& d) { return d.instrumentTab()->sensorFields().location[1]; },
         [](ProjectDialog& d) { QTest::mouseClick(d.instrumentTab()->targetFields().fill, Qt::LeftButton); }},
        {"kappa chosen", 2, [](ProjectDialog& d) { return d.plasmaTab()->temperatureField(); },
         [](ProjectDialog& d) { chooseByKeys(d.plasmaTab()->distributionPicker(), 3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListWindow w({first});
        w.project().setEnergyDistribution(EnergyDistribution::maxwellBoltzman(2));
        ProjectDialog* dialog = openActiveDialog(w, c.tab);
        ASSERT_NE(dialog, nullptr);
        auto* note = dialog->findChild<QLabel*>(QStringLiteral("refusalNote"));
        paneware::NumberField* field = c.field(*dialog);
        typeAndLeave(field, QStringLiteral("12x"));
        const QString refusal = field->refusal();
        ASSERT_FALSE(refusal.isEmpty());

        c.elsewhere(*dialog);
        EXPECT_EQ(field->text(), QStringLiteral("12x"));
        EXPECT_EQ(field->refusal(), refusal);
        EXPECT_EQ(note->text(), field->accessibleName() + QStringLiteral(": ") + refusal);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        EXPECT_EQ(w.sheets->currentSheet(), dialog);
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(field->selectedText(), QStringLiteral("12x"));
    }
}

// A plasma row hidden because the distribution chosen has no use for its
// value drops the entry its field refused: the foot no longer names it, "OK"
// closes the dialog, and the row shows the stored value when it comes back.
TEST(ProjectDialog, ARowHiddenByTheDistributionDropsTheEntryItRefused) {
    const struct {
        const char* name;
        paneware::NumberField* (*field)(ProjectDialog&);
        int shownUnder;
        int hiddenUnder;
        const char* storedText;
    } cases[] = {
        {"temperature under uniform", [](ProjectDialog& d) { return d.plasmaTab()->temperatureField(); }, 2, 0,
         "1.00 eV"},
        {"kappa under Maxwell-Boltzmann", [](ProjectDialog& d) { return d.plasmaTab()->kappaField(); }, 3, 2, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListWindow w;
        ProjectDialog* dialog = openActiveDialog(w, 2);
        ASSERT_NE(dialog, nullptr);
        auto* note = dialog->findChild<QLabel*>(QStringLiteral("refusalNote"));
        QComboBox* picker = dialog->plasmaTab()->distributionPicker();
        paneware::NumberField* field = c.field(*dialog);
        chooseByKeys(picker, c.shownUnder);
        typeAndLeave(field, QStringLiteral("12x"));
        ASSERT_FALSE(note->isHidden());

        chooseByKeys(picker, c.hiddenUnder);
        EXPECT_TRUE(note->isHidden());
        EXPECT_EQ(field->refusal(), QString());
        chooseByKeys(picker, c.shownUnder);
        EXPECT_EQ(field->text(), QString::fromLatin1(c.storedText));
        EXPECT_EQ(field->refusal(), QString());
        typeAndLeave(field, QStringLiteral("12x"));
        chooseByKeys(picker, c.hiddenUnder);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        EXPECT_EQ(w.sheets->currentSheet(), nullptr);
        EXPECT_EQ(static_cast<int>(w.project().energyDistribution().kind()), c.hiddenUnder);
        ASSERT_TRUE(shelltest::waitIdle(*w.session));
    }
}

// The τ range and the crossing ranges judge a refused end again when the
// other end takes a value: the entry is taken once the range allows it.
TEST(ProjectDialog, ARefusedRangeEndIsTakenOnceTheOtherEndAllowsIt) {
    ListWindow w;
    ProjectDialog* dialog = openActiveDialog(w, 3);
    ASSERT_NE(dialog, nullptr);
    auto* start = dialog->findChild<paneware::NumberField*>(QStringLiteral("tauRangeStart"));
    auto* end = dialog->findChild<paneware::NumberField*>(QStringLiteral("tauRangeEnd"));
    auto* yTo = dialog->findChild<paneware::NumberField*>(QStringLiteral("zBoundary3"));
    auto* yFrom = dialog->findChild<paneware::NumberField*>(QStringLiteral("zBoundary2"));
    typeAndLeave(start, QStringLiteral("1.5"));  // the range is 0.9 … 1.1
    ASSERT_FALSE(start->refusal().isEmpty());
    typeAndLeave(end, QStringLiteral("2"));
    EXPECT_EQ(start->refusal(), QString());
    EXPECT_EQ(dialog->model().ranges().tauRangeStart, 1.5f);
    typeAndLeave(yTo, QStringLiteral("-200"));  // y from -100 to 100 mm
    ASSERT_FALSE(yTo->refusal().isEmpty());
    typeAndLeave(yFrom, QStringLiteral("-300"));
    EXPECT_EQ(yTo->refusal(), QString());
    EXPECT_EQ(dialog->model().ranges().zCrossingRange.y1, -200.0f);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(w.sheets->currentSheet(), nullptr);
}

namespace {

// The year of a date field typed as a user does: a double click on it gives
// the field the focus and selects the year, the keys replace it.
void typeYear(QDateTimeEdit* field, const QString& year) {
    auto* line = field->findChild<QLineEdit*>();
    const QPoint onYear(4 + line->fontMetrics().horizontalAdvance(QStringLiteral("1")) / 2, line->height() / 2);
    QTest::mouseDClick(line, Qt::LeftButton, {}, onYear);
    ASSERT_EQ(field->currentSection(), QDateTimeEdit::YearSection);
    QTest::keyClicks(field, year);
}

}  // namespace

// A date row takes every year a date field can show. Of an entry that is no
// date (a year cut short) the foot of the dialog tells: Return keeps it in the
// field instead of confirming the dialog; leaving the field puts the date
// before it back, as Qt does, and says so, and "OK" then comes back to the
// field once instead of closing at once. A move inside the field that puts the
// date back says so too.
TEST(ProjectDialog, ADateEntryThatIsNoDateIsNeverPutBackWithoutAWord) {
    ListWindow w;
    ProjectDialog* dialog = openActiveDialog(w, 0);
    ASSERT_NE(dialog, nullptr);
    QDateTimeEdit* created = dialog->generalTab()->createdField();
    QLineEdit* name = dialog->generalTab()->nameField();
    const auto* note = dialog->findChild<QLabel*>(QStringLiteral("refusalNote"));
    ASSERT_NE(note, nullptr);
    const QString takes = QStringLiteral(" Takes a date from 0100-01-01 00:00 to 9999-12-31 23:59.");

    typeYear(created, QStringLiteral("1600"));
    QTest::mouseClick(name, Qt::LeftButton);
    EXPECT_EQ(dialog->model().details().generated.toLocalTime().date().year(), 1600);
    EXPECT_TRUE(note->isHidden());

    const struct {
        const char* name;
        std::function<void()> leave;
        bool kept;  // the entry stays in the field
        bool ok;    // the leaving is the click on "OK"
    } leavings[] = {
        {"a click on another field", [&] { QTest::mouseClick(name, Qt::LeftButton); }, false, false},
        {"a click on OK", [&] { QTest::mouseClick(dialog->okButton(), Qt::LeftButton); }, false, true},
        {"Return", [&] { QTest::keyClick(created, Qt::Key_Return); }, true, false},
    };
    for (const auto& leaving : leavings) {
        SCOPED_TRACE(leaving.name);
        const QDateTime kept = dialog->model().details().generated;
        const QString keptText = created->text();
        typeYear(created, QStringLiteral("1"));
        const QString entry = created->text();
        ASSERT_TRUE(entry.startsWith(QStringLiteral("1-"))) << entry.toStdString();
        leaving.leave();
        ASSERT_EQ(w.sheets->currentSheet(), dialog);
        EXPECT_EQ(dialog->model().details().generated, kept);
        EXPECT_TRUE(note->isVisible());
        if (leaving.kept) {
            EXPECT_EQ(created->text(), entry);
            EXPECT_EQ(QApplication::focusWidget(), created);
            EXPECT_EQ(note->text(), QStringLiteral("Created: \u201C%1\u201D is not a date.").arg(entry) + takes);
        } else {
            EXPECT_EQ(created->text(), keptText);
            EXPECT_EQ(
                note->text(),
                QStringLiteral("Created: \u201C%1\u201D is not a date, so the date stays %2.").arg(entry, keptText) +
                    takes);
        }
        // "OK" comes back to the field once.
        if (!leaving.ok) QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        ASSERT_EQ(w.sheets->currentSheet(), dialog);
        EXPECT_EQ(QApplication::focusWidget(), created);
        EXPECT_EQ(dialog->model().details().generated, kept);
        typeYear(created, QStringLiteral("2024"));
        QTest::mouseClick(name, Qt::LeftButton);
        EXPECT_TRUE(note->isHidden());
        EXPECT_EQ(dialog->model().details().generated.toLocalTime().date().year(), 2024);
        // Back to the year before, for the next way of leaving.
        typeYear(created, QStringLiteral("1600"));
        QTest::mouseClick(name, Qt::LeftButton);
    }

    // Tab to the month inside the field: Qt shows the date before the entry
    // again, and the foot of the dialog says so.
    const QString keptText = created->text();
    typeYear(created, QStringLiteral("1"));
    const QString entry = created->text();
    QTest::keyClick(created, Qt::Key_Tab);
    EXPECT_EQ(created->currentSection(), QDateTimeEdit::MonthSection);
    EXPECT_EQ(created->text(), keptText);
    EXPECT_EQ(
        note->text(),
        QStringLiteral("Created: \u201C%1\u201D is not a date, so the date stays %2.").arg(entry, keptText) + takes);
    EXPECT_TRUE(note->isVisible());

    // Seen in the field, it holds "OK" back no more.
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(w.sheets->currentSheet(), nullptr);
    EXPECT_EQ(w.project().projectGenerated.toLocalTime().date().year(), 1600);
}
