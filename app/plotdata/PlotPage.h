#pragma once

#include "app/plotdata/PlotData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace corvelian {

// One PDF page of a plot: a second plot object of the plot's kind, drawn off
// screen at the on-screen plot's size with data of its own, so the plot on
// screen keeps its data and theme while the page is made. GUI thread only.
class PlotPage {
public:
    virtual ~PlotPage() = default;
    // Gives the page's plot its data, builds it and lays it out as on screen.
    // Without data the page is the empty figure, white, with `emptyReason`
    // (lines) in its middle, as the screen says why it is empty.
    virtual void show(std::shared_ptr<const PlotData> data, const QStringList& emptyReason = {}) = 0;
    // The page (the size of the on-screen plot, in points) as the bytes of a
    // PDF file; throws a described error when it cannot be made. Writing them
    // is the caller's, on any thread.
    virtual QByteArray pdf() = 0;
};

// Where the view models take their pages from: the plot on screen.
class PlotPageSource {
public:
    virtual ~PlotPageSource() = default;
    // Whether the plot is on screen (has its view).
    virtual bool isOnScreen() const = 0;
    // A page laid out as the plot on screen; none when it is not on screen.
    virtual std::unique_ptr<PlotPage> makePage() = 0;
};

}  // namespace corvelian
