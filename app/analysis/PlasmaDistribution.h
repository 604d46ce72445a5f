#pragma once

#include <QString>
#include <QUuid>

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "Tessel/AxisTitle.h"
#include "app/analysis/AnalysisInputs.h"
#include "app/model/Ion.h"
#include "app/plotdata/PlotAnnotation.h"
#include "app/plotdata/PlotData.h"
#include "app/plotdata/PlotMarker.h"
#include "app/common/PlotTheme.h"

// The energy distribution of a simulation: the weighted histogram of the
// launch energies with one series per end site and the ion-fate lines, and
// the distributions of the three launch-velocity components in the target's
// frame in units of the thermal speed σ, each with a Gaussian fit. A plain
// function of a snapshot, safe on any thread; it writes nothing.
namespace corvelian {

class PlasmaDistributionPlotData final : public PlotData {
public:
    // The weighted histogram of the launch energies.
    struct EnergyDistributionPlotData {
        std::vector<float> x;  // bin centres, eV
        std::vector<float> y;  // weighted number of ions per bin
        // Per end site that at least one ion has, in site-code order: the
        // weighted number of its ions per bin (the bins of y).
        std::map<ImpactSite, std::vector<float>> yLost;
        std::vector<double> xRange;  // the project's energy range
        std::optional<QString> xTitle;
        std::vector<double> yRange;  // [0, 1.1 · largest y]
        std::optional<QString> yTitle;
        std::optional<QString> title;  // the distribution's description
        PlotAnnotations annotations;   // the ion-fate lines
        std::vector<PlotMarker> markers;
    };

    // A fitted Gaussian A · exp(−((v − μ)/w)²/2): [A, μ, w] and their errors.
    struct GaussianFit {
        std::vector<float> parameters;
        std::vector<float> errors;
    };

    // The distribution of one launch-velocity component.
    struct DistributionPlotData {
        std::vector<float> x;     // bin positions (lower edges), units of σ
        std::vector<float> y;     // weighted number of ions per bin
        std::vector<float> xFit;  // 100 abscissae of the fitted curve, or empty
        std::vector<float> yFit;  // the fitted Gaussian at xFit, or empty
        std::vector<double> xRange;  // the component's [smallest, largest] value, units of σ
        std::optional<QString> xTitle;
        std::optional<tessel::AttributedTitle> attributedXTitle;  // "Speed (v_c/σ)"
        std::vector<double> yRange;                               // [0, 1.1 · largest y]
        std::optional<QString> yTitle;
        std::optional<QString> title;
        std::optional<tessel::AttributedTitle> attributedTitle;  // "p(v_c)dv_c"
        PlotAnnotations annotations;                             // the fit label, or empty
        std::vector<PlotMarker> markers;
        std::optional<GaussianFit> fit;  // none when the fit failed

        std::optional<float> number(int field, std::size_t index) const;
        std::optional<float> fitNumber(int field, std::size_t index) const;
    };

    explicit PlasmaDistributionPlotData(PlotTheme theme);

    QUuid id;
    PlotTheme theme;
    std::vector<DistributionPlotData> velocityDistributionData;  // x, y, z; empty when σ is not positive
    std::optional<EnergyDistributionPlotData> energyDistributionData;
    // Why there is no energy histogram (an energy grid too fine for the
    // launch energies, or none); empty while there is one.
    QString energyGap;
    float thermalSpeed = 0;  // σ, mm/µs

    // Field 0: x[index], field 1: y[index] of the energy data; none for
    // another field, without energy data, or for an index beyond it.
    std::optional<float> energyNumber(int field, std::size_t index) const;
    // Field 0: x[index]; field 1: yLost[site][index]; none without an entry.
    std::optional<float> lostNumber(ImpactSite site, int field, std::size_t index) const;

    friend bool operator==(const PlasmaDistributionPlotData& a, const PlasmaDistributionPlotData& b) {
        return a.id == b.id;
    }
};

// The energy distribution of the snapshot.
// None under a uniform distribution (no thermal speed) or without ions.
// Energy data over [Emin − s/2, Emax + s/2], s the simulation's energy step,
// in n + 1 bins (n = the span / s rounded) whose x are the bin starts + s/2,
// so every launch energy of the grid has its bin; none when s is not positive
// or n is not finite or too large. The ion-fate lines: "Total Ion Loss:
// <%.1f>%" (the weight off the ion sensor), then one line per end site in
// code order whose share is above 0; none when the total weight is 0.
// Velocity distributions: each component (rotated into the target's frame
// unless its direction is exactly [1, 0, 0]; a missing component counts as 0)
// divided by σ = thermalSpeed(first value of the distribution, mass), over its
// own [smallest, largest] value in 52 bins (51 steps), with a Gaussian fitted
// to the bins below 2 that hold weight, from [largest y, 0, 1]; the label
// shows the fitted width as ⟨v_c/σ⟩ = %.3f. None when σ is not positive.
// The record and its texts take `theme`.
std::optional<PlasmaDistributionPlotData> makePlasmaDistributionPlotData(const AnalysisInputs& inputs, PlotTheme theme);

// The ion-fate lines of an energy histogram y and its per-site series.
PlotAnnotations ionFateAnnotations(const std::map<ImpactSite, std::vector<float>>& yLost, std::span<const float> y,
                                   PlotTheme theme);

// The name of an end site in the ion-fate lines ("Target", "Stopped by
// Simulation") and its colour there and in the plot.
QString impactSiteName(ImpactSite site);
tessel::Color impactSiteColor(ImpactSite site);

// The launch velocities in the target disc's frame, one column per component.
std::array<std::vector<float>, 3> targetFrameVelocities(const IonColumns& ions, const DiskElectrode& target);

}  // namespace corvelian
