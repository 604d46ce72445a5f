/*
 * Builds the four pages of the project's settings and ties each field to the view model through a
 * binding, so the pages keep no values of their own. A binding reads and writes one member of a
 * group, such as the details or the ranges, or one number of an electrode, and many fields add a
 * rule that judges an entry. Changes made behind the fields come back by signal: geometryChanged
 * refreshes the electrode rows, and plasmaChanged decides which plasma rows show. The pages and
 * their bindings refer to the view model directly, so it must outlive them.
 */
#include "app/views/editing/ProjectTabs.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>

#include "Paneware/NumberField.h"
#include "app/viewmodels/ProjectViewModel.h"
#include "app/views/editing/EditingSupport.h"

namespace corvelian {

using editing::bindRow;
using editing::groupBinding;
using editing::makeSection;
using editing::notUndoable;
using editing::numberField;
using editing::undoAs;
using Details = ProjectViewModel::Details;
using Plasma = ProjectViewModel::Plasma;
using Ranges = ProjectViewModel::Ranges;

namespace {

constexpr int kTabMinimumWidth = 450;

// Gives a page its width, margins and column layout. Call it once per page, since a widget takes
// only one layout.
QVBoxLayout* pageLayout(QWidget* page) {
    page->setMinimumWidth(kTabMinimumWidth);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    return layout;
}

// Three fields side by side, without labels of their own.
QWidget* fieldGroup(const std::array<paneware::NumberField*, 3>& fields, QWidget* parent, QWidget* trailing = nullptr) {
    // Moves the given fields out of their present parent into a new row widget, which owns them
    // from then on. The array order is the order on screen.
    auto* group = new QWidget(parent);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    for (auto* field : fields) {
        field->setParent(group);
        layout->addWidget(field);
    }
    // The trailing widget goes in before the stretch, so it stands right beside the last field and
    // not at the far edge.
    if (trailing != nullptr) {
        trailing->setParent(group);
        layout->addWidget(trailing);
    }
    layout->addStretch(1);
    return group;
}

// A binding on one number of an electrode of the view model's geometry.
paneware::Binding<double> electrodeBinding(ProjectViewModel& model, ProjectViewModel::Electrode electrode,
                                           ProjectViewModel::ElectrodePart part, int axis = 0) {
    // The three selectors are captured by value because the binding is used long after this call
    // has returned. The axis counts 0, 1, 2 for x, y, z; the radius is bound with axis 0.
    return paneware::propertyBinding<double>(
        &model,
        [electrode, part, axis](const ProjectViewModel* m) { return m->electrodeNumber(electrode, part, axis); },
        [electrode, part, axis](ProjectViewModel* m, double value) {
            m->setElectrodeNumber(electrode, part, axis, value);
        });
}

// The most characters a description takes from the user. The field lays out a
// paragraph again at each change in it, at about half a second per megabyte,
// so a larger text would hold the dialog up for seconds at a paste and at each
// key. A longer description already stored is shown and kept whole, and may
// be shortened.
constexpr qsizetype kDescriptionLimit = 100'000;

// The description field: refuses a paste, drop or typing that would take the
// text past kDescriptionLimit (telling `refused`), before the field lays it out.
class DescriptionEdit final : public QPlainTextEdit {
public:
    // The callback must not be empty: takes calls it without a test, and an empty std::function
    // throws when called.
    DescriptionEdit(std::function<void()> refused, QWidget* parent)
        : QPlainTextEdit(parent), refused_(std::move(refused)) {}

protected:
    // Qt brings both a paste and a drop through here. The size is tested before anything else, so
    // a text that is too long costs neither a wrap check nor a layout. Data without text goes
    // straight to the base class.
    void insertFromMimeData(const QMimeData* source) override {
        if (source->hasText()) {
            const QString text = source->text();
            if (!takes(text.size())) return;
            // A long word arriving is wrapped anywhere before it is laid out.
            editing::fitWrapMode(*this, toPlainText() + text);
        }
        QPlainTextEdit::insertFromMimeData(source);
    }

    void keyPressEvent(QKeyEvent* event) override {
        const QString text = event->text();
        // Only keys that add text count: printable characters, and Return, which arrives as a
        // carriage return and adds a paragraph. Backspace, Delete and shortcuts carry no text or a
        // control character, so they reach the base class and can still shorten a full
        // description. The paste shortcut is then measured in insertFromMimeData.
        const bool typing = !text.isEmpty() && (text.front().isPrint() || text.front() == QLatin1Char('\r'));
        if (typing && !isReadOnly() && !takes(text.size())) {
            // Marked as handled so that the refused key does not travel on to the dialog, where
            // Return could press a default button.
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    // Text composed with an input method does not come through keyPressEvent, so it is measured
    // here. Only the committed part counts; text still being composed is not in the document yet
    // and passes.
    void inputMethodEvent(QInputMethodEvent* event) override {
        if (!event->commitString().isEmpty() && !takes(event->commitString().size())) {
            event->accept();
            return;
        }
        QPlainTextEdit::inputMethodEvent(event);
    }

private:
    // Whether the text may take `added` characters in place of the selection;
    // a text already past the limit may still shrink.
    bool takes(qsizetype added) {
        // characterCount includes the closing paragraph separator, hence the minus 1. With 100,000
        // characters of which 10 are selected, a paste of 10 gives 100,000 and is taken, while one
        // of 11 gives 100,001 and is refused. In a stored text of 120,000, replacing 50 characters
        // by 20 gives 119,970, still over the limit but shorter than before, so it is taken; one
        // more key without a selection is refused.
        const qsizetype length = document()->characterCount() - 1;
        const qsizetype after = length - textCursor().selectedText().size() + added;
        if (after <= kDescriptionLimit || after <= length) return true;
        refused_();
        return false;
    }

    std::function<void()> refused_;
};

}  // namespace

// ---- General

ProjectGeneralTab::ProjectGeneralTab(ProjectViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = pageLayout(this);
    // Makes a binding on one member of Details. The member's type is worked out from the pointer,
    // QString for a text and so on: the expression is an lvalue, so its reference is removed to
    // get the plain value type.
    const auto details = [this](auto field) {
        using Value = std::remove_reference_t<decltype(std::declval<Details&>().*field)>;
        return groupBinding<Value>(&model_, &ProjectViewModel::details, &ProjectViewModel::setDetails, field);
    };

    auto name = makeSection(this);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("projectName"));
    bindRow(name_, details(&Details::projectName), notUndoable);
    name.form->addRow(tr("Project"), name_);
    layout->addWidget(name.widget);

    auto dates = makeSection(this);
    const auto dateEdit = [this](const char* name, const QString& title) {
        auto* edit = new QDateTimeEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAccessibleName(title);  // a refusal names the row
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        edit->setCalendarPopup(true);
        return edit;
    };
    created_ = dateEdit("created", tr("Created"));
    changed_ = dateEdit("changed", tr("Changed"));
    // The dates are the only rows on these pages that are bound as undo steps, each under its own
    // title. The others are bound with notUndoable.
    bindRow(created_, details(&Details::generated), undoAs(tr("Created")));
    bindRow(changed_, details(&Details::changed), undoAs(tr("Changed")));
    dates.form->addRow(tr("Created"), created_);
    dates.form->addRow(tr("Changed"), changed_);
    layout->addWidget(dates.widget);

    auto description = makeSection(this);
    // Made before the description field, whose callback captures it. The number is written the
    // English way, 100,000, whatever the system's locale.
    auto* limitNote = editing::refusalNoteLabel(
        tr("A description may hold up to %1 characters; the text was not added.")
            .arg(QLocale(QLocale::English).toString(static_cast<qlonglong>(kDescriptionLimit))),
        description.widget);
    limitNote->setObjectName(QStringLiteral("descriptionLimitNote"));
    limitNote->setContentsMargins(8, 0, 0, 0);
    description_ = new DescriptionEdit([limitNote] { limitNote->show(); }, this);
    description_->setObjectName(QStringLiteral("projectDescription"));
    // Tab moves on to the next control, as in every other field, instead of
    // typing a tab stop: a keyboard user would stay caught in the description.
    description_->setTabChangesFocus(true);
    bindRow(description_, details(&Details::projectDescription), notUndoable);
    // Typed text does not pass through insertFromMimeData, so the wrap mode is judged again at
    // each change. The size connection that follows belongs to the present document's layout:
    // giving the field another document would need it made again.
    connect(description_, &QPlainTextEdit::textChanged, this,
            [this] { editing::fitWrapMode(*description_, description_->toPlainText()); });
    // The field lays a paragraph out after telling of the change, so the
    // height follows the laid-out lines rather than the text.
    connect(description_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ProjectGeneralTab::fitDescription);
    description.form->addRow(tr("Description"), description_);
    // The note stays until the text changes.
    connect(description_, &QPlainTextEdit::textChanged, limitNote, &QWidget::hide);
    // The note stands below the form rows, inside the same section. A refused insertion leaves the
    // text as it was, so textChanged does not fire and the note is not hidden at once.
    description.widget->layout()->addWidget(limitNote);
    layout->addWidget(description.widget);
    layout->addStretch(1);
    // Sets the first height directly, since a text already in the field may have been laid out
    // before the connection existed.
    fitDescription();
}

// Room for the text, at least five lines and at most fifteen.
void ProjectGeneralTab::fitDescription() {
    // Two lines still get room for five, nine get nine, and forty get fifteen, after which the
    // field scrolls. The height adds the document margin and the frame at top and bottom: with
    // five lines of 16 pixels, a margin of 4, a frame of 1 and no contents margins, that is 80 + 8
    // + 2 = 90. Leaving one of these out would cut into the last line.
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
    const QStringList types = ProjectViewModel::spectrometerTypeTitles();
    // The place of a title in the list is the code stored in the details. Reordering the titles
    // would give stored projects another type.
    for (int code = 0; code < types.size(); ++code) type_->addItem(types[code], code);
    bindRow(type_,
            groupBinding<int>(&model_, &ProjectViewModel::details, &ProjectViewModel::setDetails,
                              &Details::spectrometerType),
            notUndoable);
    spectrometer.form->addRow(tr("Type"), type_);
    layout->addWidget(spectrometer.widget);

    auto target = makeSection(this, tr("Target"));
    // Both calls add their rows to electrodeRows_, so the handler below covers the target and the
    // sensor alike.
    target_ = buildElectrode(target.form, true);
    layout->addWidget(target.widget);
    auto sensor = makeSection(this, tr("Ion Sensor"));
    sensor_ = buildElectrode(sensor.form, false);
    layout->addWidget(sensor.widget);
    layout->addStretch(1);

    // A fill changes the electrodes behind the fields.
    connect(&model_, &ProjectViewModel::geometryChanged, this, [this] {
        for (editing::BoundRow* row : electrodeRows_)
            row->refresh();
    });
}

// Builds the same rows for either electrode; the flag chooses the names, the model's electrode and
// what the fill button does. The fields are returned so that the page can keep them.
ElectrodeFields ProjectInstrumentTab::buildElectrode(QFormLayout* form, bool target) {
    ElectrodeFields fields;
    // Used for object names only, such as targetRadius or sensorLocation2. It is not translated,
    // so the names are the same in every language, unlike electrodeName, which the user meets.
    const QString which = target ? QStringLiteral("target") : QStringLiteral("sensor");
    using Part = ProjectViewModel::ElectrodePart;
    const auto electrode = target ? ProjectViewModel::Electrode::target : ProjectViewModel::Electrode::ionSensor;
    // Every electrode number has to be bound through here. A row missing from electrodeRows_ would
    // go on showing its old number after a fill.
    const auto bindNumber = [this, electrode](paneware::NumberField* field, Part part, int axis = 0,
                                              paneware::NumberRule rule = {}) {
        electrodeRows_.push_back(
            bindRow(field, electrodeBinding(model_, electrode, part, axis), notUndoable, std::move(rule)));
    };

    const QString electrodeName = target ? tr("Target") : tr("Ion Sensor");
    const QString axes[3] = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    fields.radius = numberField(QStringLiteral("# mm"), 1, this);
    fields.radius->setObjectName(which + QStringLiteral("Radius"));
    fields.radius->setAccessibleName(tr("%1 Radius").arg(electrodeName));
    // A disc of no size is hit by no ion (and the hit test reads a negative radius as its size).
    bindNumber(fields.radius, Part::radius, 0, editing::aboveZero(fields.radius));
    form->addRow(tr("Radius"), fields.radius);

    // Location and orientation are bound without a rule, as a negative or zero component is fine
    // on its own. Whether the orientation as a whole has a direction cannot be told from one
    // field; that is left to the view model when the dialog is confirmed.
    for (std::size_t i = 0; i < 3; ++i) {
        fields.location[i] = numberField(QStringLiteral("# mm"), 1, this, 60, QStringLiteral("-000.0 mm"));
        fields.location[i]->setObjectName(which + QStringLiteral("Location%1").arg(i));
        fields.location[i]->setAccessibleName(tr("%1 Location %2").arg(electrodeName, axes[i]));
        bindNumber(fields.location[i], Part::location, static_cast<int>(i));
        fields.direction[i] = numberField(QStringLiteral("#"), 3, this, 45);
        fields.direction[i]->setObjectName(which + QStringLiteral("Direction%1").arg(i));
        fields.direction[i]->setAccessibleName(tr("%1 Orientation %2").arg(electrodeName, axes[i]));
        bindNumber(fields.direction[i], Part::direction, static_cast<int>(i));
    }
    fields.fill = editing::symbolButton(QStringLiteral("wand.and.stars"),
                                        tr("Take location and orientation from the first simulation"), this);
    fields.fill->setObjectName(which + QStringLiteral("Fill"));
    // The button changes only the view model. The new numbers reach the fields through
    // geometryChanged.
    connect(fields.fill, &QToolButton::clicked, this, [this, target] {
        if (target)
            model_.fillTargetFromFirstSimulation();
        else
            model_.fillSensorFromFirstSimulation();
    });
    // The fields were made with the page as their parent and move into a group here, the fill
    // button ending up behind the z location.
    form->addRow(tr("Location"), fieldGroup(fields.location, this, fields.fill));
    form->addRow(tr("Orientation"), fieldGroup(fields.direction, this));
    return fields;
}

// ---- Plasma

ProjectPlasmaTab::ProjectPlasmaTab(ProjectViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = pageLayout(this);
    // Like details on the general page, but for one member of Plasma.
    const auto plasma = [this](auto field) {
        using Value = std::remove_reference_t<decltype(std::declval<Plasma&>().*field)>;
        return groupBinding<Value>(&model_, &ProjectViewModel::plasma, &ProjectViewModel::setPlasma, field);
    };
    auto section = makeSection(this);
    // Kept because the rows are shown and hidden through the form, which takes the label along
    // with the field.
    form_ = section.form;
    distribution_ = new QComboBox(this);
    distribution_->setObjectName(QStringLiteral("energyDistribution"));
    const QStringList distributions = ProjectViewModel::energyDistributionTitles();
    // As with the spectrometer, the position in the list is the stored code.
    for (int code = 0; code < distributions.size(); ++code) distribution_->addItem(distributions[code], code);
    bindRow(distribution_, plasma(&Plasma::energyDistribution), notUndoable);
    form_->addRow(tr("Energy Distribution"), distribution_);

    temperature_ = numberField(QStringLiteral("# eV"), 2, this);
    temperature_->setObjectName(QStringLiteral("plasmaTemperature"));
    temperature_->setAccessibleName(tr("Plasma Temperature"));
    // The bound row is kept so that showRow can fetch the stored value when the row comes back.
    temperatureRow_ =
        bindRow(temperature_, plasma(&Plasma::plasmaTemperature), notUndoable, editing::aboveZero(temperature_));
    form_->addRow(tr("Plasma Temperature"), temperature_);

    kappa_ = editing::plainNumberField(this);
    kappa_->setObjectName(QStringLiteral("plasmaKappa"));
    kappa_->setAccessibleName(tr("Plasma Kappa"));
    // The bound comes from the view model, so the field and the model share one limit.
    kappaRow_ = bindRow(kappa_, plasma(&Plasma::plasmaKappa), notUndoable,
                        editing::above(kappa_, ProjectViewModel::kKappaLimit));
    form_->addRow(tr("Plasma Kappa"), kappa_);
    layout->addWidget(section.widget);
    layout->addStretch(1);

    connect(&model_, &ProjectViewModel::plasmaChanged, this, &ProjectPlasmaTab::showRows);
    // Another distribution holds no kappa value: the hidden row's stand-in is
    // no stored value to refuse (choosing kappa gives the row its start value).
    showRows();
}

bool ProjectPlasmaTab::showsTemperature() const {
    return form_->isRowVisible(temperature_);
}

bool ProjectPlasmaTab::showsKappa() const {
    return form_->isRowVisible(kappa_);
}

// The rows of the values the distribution uses; a hidden row keeps its value.
void ProjectPlasmaTab::showRows() {
    // The two questions are put separately, so a distribution may show one row, both or neither.
    showRow(temperature_, temperatureRow_, model_.usesTemperature());
    showRow(kappa_, kappaRow_, model_.usesKappa());
}

// Called for each row whenever the plasma values change, and a row is rewritten in just two cases:
// when it comes back, and when it goes while holding a refused entry. In the second case, setting
// the field to the value it already has drops the refused text.
void ProjectPlasmaTab::showRow(paneware::NumberField* field, editing::BoundRow* row, bool shown) {
    // Read before the visibility is changed below. A row that was shown and stays shown is left
    // alone; otherwise a change of one plasma value would write over an entry in progress in the
    // other field.
    const bool wasShown = form_->isRowVisible(field);
    if (shown) {
        // The stored value again (choosing kappa may give the kappa value its start value).
        if (!wasShown) row->refresh();
    } else if (!field->refusal().isEmpty()) {
        // A value the distribution does not use is no entry to hold OK back
        // for: an entry the field refused goes, and the stored value shows
        // when the row comes back.
        field->setValue(field->value());
    }
    // Comes last, so a returning row appears with its stored value already in place.
    form_->setRowVisible(field, shown);
}

// ---- Simulation

ProjectSimulationTab::ProjectSimulationTab(ProjectViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = pageLayout(this);
    // Takes one member pointer or a path of them. The τ limits need one step into Ranges; a
    // plane's limit needs two, first to its Boundary and then to a corner in it.
    const auto range = [this](auto... fields) {
        return groupBinding<double>(&model_, &ProjectViewModel::ranges, &ProjectViewModel::setRanges, fields...);
    };

    auto tau = makeSection(this, tr("Mass Line Range"),
                           tr("The unit τ is time of flight relative to the time at peak maximum."));
    auto* tauRow = new QWidget(this);
    auto* tauLayout = new QHBoxLayout(tauRow);
    tauLayout->setContentsMargins(0, 0, 0, 0);
    // Both fields are made before either is bound, because the rule of each names the other.
    tauStart_ = editing::plainNumberField(tauRow, 70);
    tauStart_->setObjectName(QStringLiteral("tauRangeStart"));
    tauEnd_ = editing::plainNumberField(tauRow, 70);
    tauEnd_->setObjectName(QStringLiteral("tauRangeEnd"));
    tauStart_->setAccessibleName(tr("τ range start"));
    tauEnd_->setAccessibleName(tr("τ range end"));
    // The start is judged against the end as the view model holds it, read through a second
    // binding, and the end against the start in the same way.
    bindRow(tauStart_, range(&Ranges::tauRangeStart), notUndoable,
            editing::rangeStart(range(&Ranges::tauRangeEnd), tauEnd_));
    bindRow(tauEnd_, range(&Ranges::tauRangeEnd), notUndoable,
            editing::rangeEnd(range(&Ranges::tauRangeStart), tauStart_));
    editing::pairRange(tauStart_, tauEnd_);
    tauLayout->addWidget(tauStart_);
    tauLayout->addWidget(new QLabel(tr("..."), tauRow));
    tauLayout->addWidget(tauEnd_);
    tauLayout->addStretch(1);
    tau.form->addRow(tr("τ"), tauRow);
    layout->addWidget(tau.widget);

    const InstrumentGeometry& geometry = model_.geometry();
    // One entry for each crossing plane. The position only goes into the section's title; the
    // member pointer picks the Boundary that the plane's four fields edit.
    const struct {
        char axis;
        float position;
        Boundary Ranges::*range;
    } planes[3] = {
        {'x', geometry.xPlanePosition, &Ranges::xCrossingRange},
        {'y', geometry.yPlanePosition, &Ranges::yCrossingRange},
        {'z', geometry.zPlanePosition, &Ranges::zCrossingRange},
    };
    // The order carries meaning: an even index is a start and the next one its end, first for x,
    // then for y. The field labels and the pairing loop below both count on it.
    float Boundary::*const corners[4] = {&Boundary::x0, &Boundary::x1, &Boundary::y0, &Boundary::y1};
    for (int p = 0; p < 3; ++p) {
        auto section = makeSection(this, planeTitle(planes[p].axis, planes[p].position));
        planeTitles_[p] = section.header;
        auto* row = new QWidget(this);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        const QString ends[4] = {tr("x from"), tr("x to"), tr("y from"), tr("y to")};
        // All four fields are made in this loop and bound in the next, since the rule for a start
        // needs the end field to exist already.
        for (int i = 0; i < 4; ++i) {
            if (i == 0) rowLayout->addWidget(new QLabel(tr("x:"), row));
            if (i == 2) rowLayout->addWidget(new QLabel(tr("y:"), row));
            auto* field = numberField(QStringLiteral("# mm"), 0, row, 90);
            // Gives names from xBoundary0 to zBoundary3, where the letter is the plane and the
            // digit the corner.
            field->setObjectName(QStringLiteral("%1Boundary%2").arg(QLatin1Char(planes[p].axis)).arg(i));
            // The axis names the plane, not the coordinate: the first field of the y plane is
            // called "y Plane, x from".
            field->setAccessibleName(tr("%1 Plane, %2").arg(QLatin1Char(planes[p].axis)).arg(ends[i]));
            boundaries_[p][i] = field;
            rowLayout->addWidget(field);
        }
        // x from x0 to x1, y from y0 to y1: each start below its end.
        for (int i = 0; i < 4; i += 2) {
            // Corners 0 and 1 make the first pair, 2 and 3 the second. For i = 2, field 2 edits y0
            // and is judged against y1, and field 3 edits y1 and is judged against y0.
            bindRow(boundaries_[p][i], range(planes[p].range, corners[i]), notUndoable,
                    editing::rangeStart(range(planes[p].range, corners[i + 1]), boundaries_[p][i + 1]));
            bindRow(boundaries_[p][i + 1], range(planes[p].range, corners[i + 1]), notUndoable,
                    editing::rangeEnd(range(planes[p].range, corners[i]), boundaries_[p][i]));
            editing::pairRange(boundaries_[p][i], boundaries_[p][i + 1]);
        }
        rowLayout->addStretch(1);
        // Added without a label, so the row takes the full width of the form.
        section.form->addRow(row);
        layout->addWidget(section.widget);
    }

    auto resolution = makeSection(this, tr("Resolution"));
    bins_ = editing::plainNumberField(this, 0, true);
    bins_->setObjectName(QStringLiteral("mapBins"));
    bins_->setAccessibleName(tr("Bins per Dimension"));
    // The count is read from the ranges but stored through a setter of its own, not through
    // setRanges as the limits above are. The field works in double, so the rule passed to bindRow
    // asks for a whole number within the view model's minimum and maximum.
    const auto bins = paneware::propertyBinding<double>(
        &model_, [](const ProjectViewModel* model) { return model->ranges().mapBins; }, &ProjectViewModel::setMapBins);
    bindRow(bins_, bins, notUndoable,
            editing::wholeNumberFrom(static_cast<double>(ProjectViewModel::kMinimumMapBins),
                                     static_cast<double>(ProjectViewModel::kMaximumMapBins)));
    resolution.form->addRow(tr("Bins per Dimension"), bins_);
    layout->addWidget(resolution.widget);
    layout->addStretch(1);
}

}  // namespace corvelian
