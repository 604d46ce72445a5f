#pragma once

#include <QWidget>

#include <array>
#include <vector>

class QComboBox;
class QDateTimeEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace paneware {
class NumberField;
}

namespace corvelian {

namespace editing {
class BoundRow;
}

class ProjectViewModel;
struct Boundary;

// The four pages of the project dialog, each bound to the dialog's view model:
// every edit goes into the model at once, and every value shown comes from it,
// so switching pages keeps the edits. Only the two date rows of the general
// page are undoable (on the dialog's stack), named "Created" and "Changed".

class ProjectGeneralTab final : public QWidget {
    Q_OBJECT
public:
    explicit ProjectGeneralTab(ProjectViewModel& model, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QDateTimeEdit* createdField() const { return created_; }
    QDateTimeEdit* changedField() const { return changed_; }
    QPlainTextEdit* descriptionField() const { return description_; }

private:
    void fitDescription();

    ProjectViewModel& model_;
    QLineEdit* name_;
    QDateTimeEdit* created_;
    QDateTimeEdit* changed_;
    QPlainTextEdit* description_;
};

// The fields of one disc electrode: radius, location (three, with the fill
// button), orientation (three).
struct ElectrodeFields {
    paneware::NumberField* radius = nullptr;
    std::array<paneware::NumberField*, 3> location{};
    std::array<paneware::NumberField*, 3> direction{};
    QToolButton* fill = nullptr;
};

class ProjectInstrumentTab final : public QWidget {
    Q_OBJECT
public:
    explicit ProjectInstrumentTab(ProjectViewModel& model, QWidget* parent = nullptr);

    QComboBox* typePicker() const { return type_; }
    const ElectrodeFields& targetFields() const { return target_; }
    const ElectrodeFields& sensorFields() const { return sensor_; }

private:
    ElectrodeFields buildElectrode(QFormLayout* form, bool target);

    ProjectViewModel& model_;
    QComboBox* type_;
    ElectrodeFields target_;
    ElectrodeFields sensor_;
    std::vector<editing::BoundRow*> electrodeRows_;  // shown again at each change of the geometry
};

class ProjectPlasmaTab final : public QWidget {
    Q_OBJECT
public:
    explicit ProjectPlasmaTab(ProjectViewModel& model, QWidget* parent = nullptr);

    QComboBox* distributionPicker() const { return distribution_; }
    paneware::NumberField* temperatureField() const { return temperature_; }
    paneware::NumberField* kappaField() const { return kappa_; }
    // Whether the row is shown in the form (whatever the window's state).
    bool showsTemperature() const;
    bool showsKappa() const;

private:
    void showRows();
    // Shows or hides the row of the field; a row hidden drops the entry its field refused.
    void showRow(paneware::NumberField* field, editing::BoundRow* row, bool shown);

    ProjectViewModel& model_;
    QFormLayout* form_;
    QComboBox* distribution_;
    paneware::NumberField* temperature_;
    paneware::NumberField* kappa_;
    editing::BoundRow* temperatureRow_;
    editing::BoundRow* kappaRow_;
};

class ProjectSimulationTab final : public QWidget {
    Q_OBJECT
public:
    explicit ProjectSimulationTab(ProjectViewModel& model, QWidget* parent = nullptr);

    paneware::NumberField* tauStartField() const { return tauStart_; }
    paneware::NumberField* tauEndField() const { return tauEnd_; }
    // The section titles of the x, y and z planes.
    const std::array<QLabel*, 3>& planeTitles() const { return planeTitles_; }
    // The four fields (x0, x1, y0, y1) of plane 0 (x), 1 (y), 2 (z).
    const std::array<paneware::NumberField*, 4>& boundaryFields(int plane) const { return boundaries_[plane]; }
    paneware::NumberField* binsField() const { return bins_; }

private:
    ProjectViewModel& model_;
    paneware::NumberField* tauStart_;
    paneware::NumberField* tauEnd_;
    std::array<QLabel*, 3> planeTitles_{};
    std::array<std::array<paneware::NumberField*, 4>, 3> boundaries_{};
    paneware::NumberField* bins_;
};

}  // namespace corvelian
