#include "app/views/editing/ProjectTabs.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Paneware/Colors.h"
#include "Paneware/NumberField.h"
#include "Paneware/Symbols.h"
#include "Paneware/UndoProvider.h"
#include "app/model/Project.h"
#include "app/viewmodels/ProjectViewModel.h"
#include "app/views/editing/EditingSupport.h"

namespace corvelian {

using editing::bindNumberField;
using editing::makeSection;
using editing::numberField;

namespace {

constexpr int kTabMinimumWidth = 450;

QVBoxLayout* pageLayout(QWidget* page) {
    page->setMinimumWidth(kTabMinimumWidth);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    return layout;
}

// Three fields side by side, without labels of their own.
QWidget* fieldGroup(const std::array<paneware::NumberField*, 3>& fields, QWidget* parent, QWidget* trailing = nullptr) {
    auto* group = new QWidget(parent);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    for (auto* field : fields) {
        field->setParent(group);
        layout->addWidget(field);
    }
    if (trailing != nullptr) {
        trailing->setParent(group);
        layout->addWidget(trailing);
    }
    layout->addStretch(1);
    return group;
}

}  // namespace

QString planeTitle(char axis, float position) {
    // The position without decimals, in the C locale.
    return QStringLiteral("%1 = %2mm Plane")
        .arg(QLatin1Char(axis))
        .arg(QString::number(static_cast<double>(position), 'f', 0));
}

// ---- General

ProjectGeneralTab::ProjectGeneralTab(ProjectViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = pageLayout(this);

    auto name = makeSection(this);
    name_ = new QLineEdit(model_.projectName(), this);
    name_->setObjectName(QStringLiteral("projectName"));
    connect(name_, &QLineEdit::textEdited, &model_, &ProjectViewModel::setProjectName);
    name.form->addRow(tr("Project"), name_);
    layout->addWidget(name.widget);

    auto dates = makeSection(this);
    const auto dateEdit = [this](const char* name) {
        auto* edit = new QDateTimeEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        edit->setCalendarPopup(true);
        return edit;
    };
    created_ = dateEdit("created");
    changed_ = dateEdit("changed");
    paneware::makeUndoable(created_,
                           paneware::Binding<QDateTime>([this] { return model_.generated(); },
                                                        [this](const QDateTime& value) { model_.setGenerated(value); },
                                                        &model_),
                           QStringLiteral("Created"));
    paneware::makeUndoable(changed_,
                           paneware::Binding<QDateTime>([this] { return model_.changed(); },
                                                        [this](const QDateTime& value) { model_.setChanged(value); },
                                                        &model_),
                           QStringLiteral("Changed"));
    dates.form->addRow(tr("Created"), created_);
    dates.form->addRow(tr("Changed"), changed_);
    layout->addWidget(dates.widget);

    auto description = makeSection(this);
    description_ = new QPlainTextEdit(model_.projectDescription(), this);
    description_->setObjectName(QStringLiteral("projectDescription"));
    connect(description_, &QPlainTextEdit::textChanged, this, [this] {
        model_.setProjectDescription(description_->toPlainText());
        fitDescription();
    });
    description.form->addRow(tr("Description"), description_);
    layout->addWidget(description.widget);
    layout->addStretch(1);
    fitDescription();
}

// Room for the text, at least five lines and at most fifteen.
void ProjectGeneralTab::fitDescription() {
    const int lines = std::clamp(description_->document()->lineCount(), 5, 15);
    const QFontMetrics metrics(description_->font());
    const QMargins margins = description_->contentsMargins();
    const int height = lines * metrics.lineSpacing() + 2 * static_cast<int>(description_->document()->documentMargin()) +
                       margins.top() + margins.bottom() + 2 * description_->frameWidth();
    description_->setFixedHeight(height);
}

// ---- Instrument

ProjectInstrumentTab::ProjectInstrumentTab(ProjectViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = pageLayout(this);

    auto spectrometer = makeSection(this, tr("Spectrometer"));
    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("spectrometerType"));
    type_->addItem(tr("Linear"), static_cast<int>(SpectrometerType::linear));
    type_->addItem(tr("Reflectron"), static_cast<int>(SpectrometerType::reflectron));
    type_->addItem(tr("Large Area Reflectron"), static_cast<int>(SpectrometerType::largeAreaReflectron));
    type_->setCurrentIndex(type_->findData(static_cast<int>(model_.spectrometerType())));
    connect(type_, &QComboBox::activated, this, [this](int index) {
        model_.setSpectrometerType(static_cast<SpectrometerType>(type_->itemData(index).toInt()));
    });
    spectrometer.form->addRow(tr("Type"), type_);
    layout->addWidget(spectrometer.widget);

    auto target = makeSection(this, tr("Target"));
    target_ = buildElectrode(target.form, true);
    layout->addWidget(target.widget);
    auto sensor = makeSection(this, tr("Ion Sensor"));
    sensor_ = buildElectrode(sensor.form, false);
    layout->addWidget(sensor.widget);
    layout->addStretch(1);

    connect(&model_, &ProjectViewModel::targetChanged, this, &ProjectInstrumentTab::showElectrodes);
    connect(&model_, &ProjectViewModel::ionSensorChanged, this, &ProjectInstrumentTab::showElectrodes);
    showElectrodes();
}

ElectrodeFields ProjectInstrumentTab::buildElectrode(QFormLayout* form, bool target) {
    ElectrodeFields fields;
    const QString which = target ? QStringLiteral("target") : QStringLiteral("sensor");
    const auto electrode = [this, target] { return target ? model_.target() : model_.ionSensor(); };
    // Every edit stores the electrode rebuilt, so its derived values fit.
    const auto store = [this, target](DiskElectrode value) {
        value = rebuiltElectrode(value);
        if (target)
            model_.setTarget(value);
        else
            model_.setIonSensor(value);
    };
    const auto edit = [store, electrode](paneware::NumberField* field,
                                         const std::function<void(DiskElectrode&, float)>& change) {
        QObject::connect(field, &paneware::NumberField::valueEdited, field, [store, electrode, change](double value) {
            DiskElectrode changed = electrode();
            change(changed, static_cast<float>(value));
            store(changed);
        });
    };

    fields.radius = numberField(QStringLiteral("# mm"), 1, this);
    fields.radius->setObjectName(which + QStringLiteral("Radius"));
    edit(fields.radius, [](DiskElectrode& e, float v) { e.radius = v; });
    form->addRow(tr("Radius"), fields.radius);

    for (int i = 0; i < 3; ++i) {
        fields.location[i] = numberField(QStringLiteral("# mm"), 1, this, 60);
        fields.location[i]->setObjectName(which + QStringLiteral("Location%1").arg(i));
        edit(fields.location[i], [i](DiskElectrode& e, float v) {
            if (e.location.size() < 3) e.location.resize(3);
            e.location[static_cast<std::size_t>(i)] = v;
        });
        fields.direction[i] = numberField(QStringLiteral("#"), 3, this, 45);
        fields.direction[i]->setObjectName(which + QStringLiteral("Direction%1").arg(i));
        edit(fields.direction[i], [i](DiskElectrode& e, float v) {
            if (e.direction.size() < 3) e.direction.resize(3);
            e.direction[static_cast<std::size_t>(i)] = v;
        });
    }
    fields.fill = new QToolButton(this);
    fields.fill->setObjectName(which + QStringLiteral("Fill"));
    fields.fill->setAutoRaise(true);
    fields.fill->setFixedSize(16 + 8, 18 + 6);
    fields.fill->setIconSize(QSize(16, 16));
    fields.fill->setIcon(QIcon(paneware::symbolPixmap(QStringLiteral("wand.and.stars"), 16,
                                                      paneware::colors::accent(*this), devicePixelRatioF())));
    fields.fill->setToolTip(tr("Take location and orientation from the first simulation"));
    connect(fields.fill, &QToolButton::clicked, this, [this, target] {
        if (target)
            model_.fillTargetFromFirstSimulation();
        else
            model_.fillSensorFromFirstSimulation();
    });
    form->addRow(tr("Location"), fieldGroup(fields.location, this, fields.fill));
    form->addRow(tr("Orientation"), fieldGroup(fields.direction, this));
    return fields;
}

void ProjectInstrumentTab::showElectrodes() {
    const auto show = [](const ElectrodeFields& fields, const DiskElectrode& electrode) {
        fields.radius->setValue(electrode.radius);
        for (std::size_t i = 0; i < 3; ++i) {
            fields.location[i]->setValue(i < electrode.location.size() ? electrode.location[i] : 0.0);
            fields.direction[i]->setValue(i < electrode.direction.size() ? electrode.direction[i] : 0.0);
        }
    };
    show(target_, model_.target());
    show(sensor_, model_.ionSensor());
}

// ---- Plasma

ProjectPlasmaTab::ProjectPlasmaTab(ProjectViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = pageLayout(this);
    auto section = makeSection(this);
    form_ = section.form;
    distribution_ = new QComboBox(this);
    distribution_->setObjectName(QStringLiteral("energyDistribution"));
    distribution_->addItems({tr("Uniform"), tr("Beam"), tr("Maxwell-Boltzman"), tr("Kappa")});
    distribution_->setCurrentIndex(model_.energyDistribution());
    connect(distribution_, &QComboBox::activated, &model_, &ProjectViewModel::setEnergyDistribution);
    form_->addRow(tr("Energy Distribution"), distribution_);

    temperature_ = numberField(QStringLiteral("# eV"), 2, this);
    temperature_->setObjectName(QStringLiteral("plasmaTemperature"));
    bindNumberField(
        temperature_, [this] { return model_.plasmaTemperature(); },
        [this](double value) { model_.setPlasmaTemperature(value); });
    form_->addRow(tr("Plasma Temperature"), temperature_);

    kappa_ = editing::plainNumberField(this);
    kappa_->setObjectName(QStringLiteral("plasmaKappa"));
    bindNumberField(
        kappa_, [this] { return model_.plasmaKappa(); }, [this](double value) { model_.setPlasmaKappa(value); });
    form_->addRow(tr("Plasma Kappa"), kappa_);
    layout->addWidget(section.widget);
    layout->addStretch(1);

    connect(&model_, &ProjectViewModel::energyDistributionChanged, this, &ProjectPlasmaTab::showRows);
    showRows();
}

bool ProjectPlasmaTab::showsTemperature() const {
    return form_->isRowVisible(temperature_);
}

bool ProjectPlasmaTab::showsKappa() const {
    return form_->isRowVisible(kappa_);
}

// The temperature row under every distribution that carries one (the beam's
// energy too), the kappa row under kappa alone; a hidden row keeps its value.
void ProjectPlasmaTab::showRows() {
    const int index = model_.energyDistribution();
    distribution_->setCurrentIndex(index);
    form_->setRowVisible(temperature_, index >= 1);
    form_->setRowVisible(kappa_, index == 3);
}

// ---- Simulation

ProjectSimulationTab::ProjectSimulationTab(ProjectViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = pageLayout(this);

    auto tau = makeSection(this, tr("Mass Line Range"),
                           tr("The unit τ is time of flight relative to the time at peak maximum."));
    auto* tauRow = new QWidget(this);
    auto* tauLayout = new QHBoxLayout(tauRow);
    tauLayout->setContentsMargins(0, 0, 0, 0);
    tauStart_ = editing::plainNumberField(tauRow, 70);
    tauStart_->setObjectName(QStringLiteral("tauRangeStart"));
    tauEnd_ = editing::plainNumberField(tauRow, 70);
    tauEnd_->setObjectName(QStringLiteral("tauRangeEnd"));
    bindNumberField(
        tauStart_, [this] { return static_cast<double>(model_.tauRangeStart()); },
        [this](double value) { model_.setTauRangeStart(static_cast<float>(value)); });
    bindNumberField(
        tauEnd_, [this] { return static_cast<double>(model_.tauRangeEnd()); },
        [this](double value) { model_.setTauRangeEnd(static_cast<float>(value)); });
    tauLayout->addWidget(tauStart_);
    tauLayout->addWidget(new QLabel(QStringLiteral("..."), tauRow));
    tauLayout->addWidget(tauEnd_);
    tauLayout->addStretch(1);
    tau.form->addRow(QStringLiteral("τ"), tauRow);
    layout->addWidget(tau.widget);

    using Getter = const Boundary& (ProjectViewModel::*)() const;
    using Setter = void (ProjectViewModel::*)(const Boundary&);
    const struct {
        char axis;
        float position;
        Getter get;
        Setter set;
    } planes[3] = {
        {'x', model_.project().xPlanePosition(), &ProjectViewModel::xCrossingRange, &ProjectViewModel::setXCrossingRange},
        {'y', model_.project().yPlanePosition(), &ProjectViewModel::yCrossingRange, &ProjectViewModel::setYCrossingRange},
        {'z', model_.project().zPlanePosition(), &ProjectViewModel::zCrossingRange, &ProjectViewModel::setZCrossingRange},
    };
    for (int p = 0; p < 3; ++p) {
        auto section = makeSection(this, planeTitle(planes[p].axis, planes[p].position));
        planeTitles_[p] = section.header;
        auto* row = new QWidget(this);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        float Boundary::*members[4] = {&Boundary::x0, &Boundary::x1, &Boundary::y0, &Boundary::y1};
        for (int i = 0; i < 4; ++i) {
            if (i == 0) rowLayout->addWidget(new QLabel(QStringLiteral("x:"), row));
            if (i == 2) rowLayout->addWidget(new QLabel(QStringLiteral("y:"), row));
            auto* field = numberField(QStringLiteral("# mm"), 0, row, 90);
            field->setObjectName(QStringLiteral("%1Boundary%2").arg(QLatin1Char(planes[p].axis)).arg(i));
            const Getter get = planes[p].get;
            const Setter set = planes[p].set;
            float Boundary::*member = members[i];
            bindNumberField(
                field, [model = &model_, get, member] { return static_cast<double>((model->*get)().*member); },
                [model = &model_, get, set, member](double value) {
                    Boundary boundary = (model->*get)();
                    boundary.*member = static_cast<float>(value);
                    (model->*set)(boundary);
                });
            boundaries_[p][i] = field;
            rowLayout->addWidget(field);
        }
        rowLayout->addStretch(1);
        section.form->addRow(row);
        layout->addWidget(section.widget);
    }

    auto resolution = makeSection(this, tr("Resolution"));
    bins_ = editing::plainNumberField(this, 0, true);
    bins_->setObjectName(QStringLiteral("mapBins"));
    bindNumberField(
        bins_, [this] { return static_cast<double>(model_.mapBins()); },
        [this](double value) { model_.setMapBins(static_cast<std::int64_t>(std::clamp(value, -1e12, 1e12))); });
    resolution.form->addRow(tr("Bins per Dimension"), bins_);
    layout->addWidget(resolution.widget);
    layout->addStretch(1);
}

}  // namespace corvelian
