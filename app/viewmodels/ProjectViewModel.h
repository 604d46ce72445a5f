#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/model/EnergyDistribution.h"
#include "app/model/Geometry.h"
#include "app/model/ProjectSettings.h"

namespace corvelian {

class PreferenceManager;
class Project;

// The title of a crossing plane's section: "x = 13mm Plane" for the axis
// letter and a position of 12.6 mm (no decimals, in the C locale).
QString planeTitle(char axis, float position);

// The model behind the project dialog. It holds a working copy of the
// document's project (same id, its own values, the document's simulation
// objects) and the values the dialog's pages bind to, in four groups: the
// details, the geometry (the copy's own), the plasma and the ranges. Every
// change of a group is written into the working copy at once and announced by
// the group's signal; "OK" hands the copy to Project::reinit, "Cancel" drops it
// with the model.
//
// A setter given the group held writes and sends nothing, except setGeometry,
// which writes and announces every value (a fill writes twice). GUI thread.
class ProjectViewModel final : public QObject {
    Q_OBJECT
public:
    // The start values of a τ range that holds fewer than two values.
    static constexpr float kDefaultTauStart = 0.9f;
    static constexpr float kDefaultTauEnd = 1.1f;
    // The bins per dimension that "OK" carries into the document, at least and at most.
    static constexpr std::int64_t kMinimumMapBins = 2;
    static constexpr std::int64_t kMaximumMapBins = 500;
    // The kappa value a kappa distribution must lie above.
    static constexpr double kKappaLimit = EnergyDistribution::kKappaLimit;
    // The kappa value that choosing the kappa distribution starts from when the
    // value held (1 under every other distribution) has no shape.
    static constexpr double kStartKappa = 2;

    // The plain fields of the project that the dialog edits.
    struct Details {
        QString projectName;
        QDateTime generated;  // the project's projectGenerated
        QDateTime changed;    // its projectLastChanged
        QString projectDescription;
        SpectrometerType spectrometerType = SpectrometerType::linear;

        friend bool operator==(const Details& a, const Details& b) = default;
    };

    // The energy distribution as three values: the index (0 uniform, 1 beam,
    // 2 Maxwell-Boltzmann, 3 kappa), the temperature (the beam's energy too),
    // eV, and the kappa value. The copy's distribution is always built from all
    // three, so a value of a hidden row is kept and used again.
    struct Plasma {
        int energyDistribution = 0;
        double plasmaTemperature = 1;
        double plasmaKappa = 1;

        friend bool operator==(const Plasma& a, const Plasma& b) = default;
    };

    // The shared ranges: the first two values of the copy's τ range, its map
    // ranges in the three crossing planes, and the bins per dimension, which
    // start as the document's (the copy does not take them).
    struct Ranges {
        float tauRangeStart = kDefaultTauStart;
        float tauRangeEnd = kDefaultTauEnd;
        Boundary xCrossingRange;
        Boundary yCrossingRange;
        Boundary zCrossingRange;
        std::int64_t mapBins = 50;

        friend bool operator==(const Ranges& a, const Ranges& b) = default;
    };

    // Over the document's project, or over a new project ("Untitled") when
    // there is none. The copy's preferences are the given ones.
    explicit ProjectViewModel(const Project* project, PreferenceManager& preferences, QObject* parent = nullptr);
    ~ProjectViewModel() override;

    // The working copy.
    Project& project() const { return *project_; }

    const Details& details() const { return details_; }
    void setDetails(const Details& value);
    // The copy's geometry; the dialog edits its target and ion sensor.
    const InstrumentGeometry& geometry() const;
    void setGeometry(const InstrumentGeometry& value);

    // The electrodes the dialog edits, and the numbers of one: its radius,
    // and the three components (axis 0 x, 1 y, 2 z) of its location and of
    // its direction.
    enum class Electrode { target, ionSensor };
    enum class ElectrodePart { radius, location, direction };
    // 0 for a component the electrode lacks; the axis is ignored for the radius.
    double electrodeNumber(Electrode electrode, ElectrodePart part, int axis = 0) const;
    // Writes one number into the geometry (a setGeometry): the electrode is
    // stored rebuilt, so its derived values fit, and a location or direction
    // with fewer than three components gains those missing as 0. An axis
    // outside 0…2 writes nothing.
    void setElectrodeNumber(Electrode electrode, ElectrodePart part, int axis, double value);
    // Whether the electrode's orientation has a direction: a component other
    // than 0. One of (0, 0, 0) gives the electrode no frame, and no ion hits it.
    bool hasDirection(Electrode electrode) const;
    // The electrode whose orientation "OK" refuses, the target before the ion
    // sensor; none while both have a direction.
    std::optional<Electrode> electrodeWithoutDirection() const;
    // Why "OK" refuses the electrode's orientation, as the dialog's foot says it:
    // "Ion Sensor Orientation: (0, 0, 0) is refused. Takes an orientation with
    // a component other than 0."
    static QString orientationRefusal(Electrode electrode);

    // What "OK" asks before it takes the edit: false, and the orientation's
    // refusal standing (confirmRefusal), while an electrode's orientation has
    // no direction; true otherwise. Each refusal is announced, the same one
    // again too, so the dialog's foot puts it in front of the fields' refusals.
    bool confirm();
    // Why "OK" did not take the edit (orientationRefusal of the electrode it
    // refused); empty while none stands. It stands until that electrode's
    // orientation has a direction again.
    const QString& confirmRefusal() const { return confirmRefusal_; }

    const Plasma& plasma() const { return plasma_; }
    // An index outside 0…3 is refused. Choosing kappa while the kappa value
    // held is kKappaLimit or below gives it kStartKappa.
    void setPlasma(const Plasma& value);
    // Which plasma values the chosen distribution uses (the rows the dialog
    // shows): the temperature under every distribution but the uniform one
    // (the beam's energy too), the kappa value under kappa alone. A value not
    // used is kept.
    bool usesTemperature() const { return plasma_.energyDistribution >= 1; }
    bool usesKappa() const { return plasma_.energyDistribution == 3; }
    // The pickers' options, in code order: the spectrometer types (Details'
    // spectrometerType) and the energy distributions (Plasma's energyDistribution).
    static QStringList spectrometerTypeTitles();
    static QStringList energyDistributionTitles();
    const Ranges& ranges() const { return ranges_; }
    void setRanges(const Ranges& value);
    // The bins per dimension as the user typed them: the whole part of the
    // number, one beyond ±10¹² as that bound ("OK" clamps further). A number
    // that is not finite writes nothing.
    void setMapBins(double value);

    // Location and direction of the first simulation's target (ion sensor)
    // into the electrode, its radius and type kept, rebuilt so its derived
    // values fit: two writes of the geometry. False, and nothing changed,
    // without a definition.
    bool fillTargetFromFirstSimulation();
    bool fillSensorFromFirstSimulation();

    // Takes the edit into `document`: the bins per dimension (clamped) first,
    // then Project::reinit with the working copy.
    void apply(Project& document) const;

signals:
    void detailsChanged();
    void geometryChanged();
    void plasmaChanged();
    void rangesChanged();
    // A refusal of "OK" was made or withdrawn.
    void confirmRefusalChanged();

private:
    template <class Group>
    void update(Group& held, const Group& value, void (ProjectViewModel::*write)(),
                void (ProjectViewModel::*changed)());
    void writeDetails();
    void writePlasma();
    void writeRanges();
    bool fill(DiskElectrode InstrumentGeometry::*electrode, const std::optional<DiskElectrode>& definition);
    void withdrawConfirmRefusal();

    std::unique_ptr<Project> project_;
    Details details_;
    Plasma plasma_;
    Ranges ranges_;
    // The electrode whose orientation "OK" refused, while that refusal stands.
    std::optional<Electrode> refusedOrientation_;
    QString confirmRefusal_;
};

// The electrode rebuilt from its type, location, direction and radius, so its
// derived rotation and disc-coordinate location fit what it holds.
DiskElectrode rebuiltElectrode(const DiskElectrode& electrode);

}  // namespace corvelian
