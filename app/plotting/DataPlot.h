#pragma once

#include "Tessel/AxisFormatters.h"
#include "Tessel/AxisTitle.h"
#include "app/plotdata/ColorBarDefinition.h"
#include "app/plotdata/PlotAnnotation.h"
#include "app/plotdata/PlotAxisLabel.h"
#include "app/plotdata/PlotData.h"
#include "app/common/AppError.h"
#include "app/common/PlotTheme.h"

#include <QLayout>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QCustomPlot;
class QCPAxis;
class QCPScatterStyle;
class QCPPainter;

namespace corvelian {

class FedPlottable;
class MarkerPlot;
class PlotHostingView;
class PlotTextItem;
class ScatterPlot;

// Distances in points, named so that the two orders of the figures' tables
// (graph: left, right, top, bottom; plot area: left, top, right, bottom) cannot mix.
struct Paddings {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// The axis builders' settings. Optional values left out take the builder's
// defaults; the flags are all off unless set.
struct XAxisOptions {
    std::optional<QString> title;
    std::optional<tessel::AttributedTitle> attributedTitle;  // used when there is no plain title
    std::optional<float> titleOffset;                        // points from the axis line; default 30
    std::optional<std::array<double, 2>> range;              // none: the plot's xRange
    std::optional<double> majorInterval;                     // none: tickInterval(range, xScale)
    bool grid = false;
    bool emptyLabels = false;
    bool ticks = false;
    bool secondAxis = false;
    std::optional<std::vector<double>> tickLocations;
    std::optional<std::vector<PlotAxisLabel>> axisLabels;
};

template <class Number>
struct YAxisOptions {
    std::optional<QString> title;
    std::optional<tessel::AttributedTitle> attributedTitle;
    std::optional<float> titleOffset;
    std::optional<Number> majorInterval;  // none: tickInterval(range, scale)
    Number scale = 1;
    std::array<Number, 2> range{0, 1};
    std::shared_ptr<const tessel::LabelFormatter> labelFormatter;  // none: the builder's number labels
    bool grid = false;
    bool noLabels = false;
    bool ticks = false;
    bool secondAxis = false;
    std::optional<std::vector<double>> tickLocations;
    std::optional<std::vector<PlotAxisLabel>> axisLabels;
};

struct ScatterPlotOptions {
    std::optional<QColor> lineColor;  // none: the theme's text colour (lines), no outline (symbols)
    std::optional<std::vector<double>> dashPattern;
    bool symbols = false;
    std::optional<QColor> symbolFill;
    bool labels = false;
    float lineWidth = 1;
    float symbolSize = 6;
    float labelOffset = 5;
    float labelRotation = 0;  // radians, counter-clockwise
};

// A failed PDF export: the page could not be made or the file not written.
class PlotExportError final : public DescribedError {
public:
    explicit PlotExportError(QString message);
    QString description() const override { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

// What every plot of the analysis views shares: the hosting views of its
// figure inside the view a PlotHostView gives it, the themed graphs on them
// (one QCustomPlot per hosting view), and the builders of axes, series,
// titles, annotations and the PDF page. A plot class says how its hosting
// views are laid out (layoutPlotViews), which builders its figure calls
// (updatePlot) and answers for its series' records: the series are made here
// and filled from recordCount/number/dataLabel/plotSymbol, asked by the
// series' integer identifier. Its data and theme come from its record type
// (PlotOf, PlotOf.h).
//
// GUI thread only.
class DataPlot : public QObject {
    Q_OBJECT
public:
    explicit DataPlot(QObject* parent = nullptr);
    ~DataPlot() override;

    // The data shown; a record of another plot's kind counts as none.
    const std::shared_ptr<const PlotData>& plotData() const { return plotData_; }
    void setPlotData(std::shared_ptr<const PlotData> data);
    // Takes the data and builds the figure from it anew.
    void showData(std::shared_ptr<const PlotData> data);

    // The view given by setupPlot: parent of every hosting view.
    QWidget* plotView() const { return plotView_; }
    // Every hosting view of the figure in creation order (the PDF page draws them in this order).
    std::vector<PlotHostingView*> plotViews() const;
    // The graphs built for the hosting views.
    std::vector<QCustomPlot*> plotGraphs() const;

    // The theme the builders colour with: the data's, the empty theme without data of the plot's kind.
    virtual PlotTheme theme() const = 0;
    // The theme of the figure without data (black until set): the one the
    // window's plots are computed in, so an empty plot matches them.
    PlotTheme emptyTheme() const { return emptyTheme_; }
    void setEmptyTheme(PlotTheme theme) { emptyTheme_ = theme; }
    // Writes `lines` (why the plot is empty, then what helps) centred over
    // the figure's main graph, in the theme's text colour; nothing
    // without a graph or lines. The next updatePlot removes them.
    void showEmptyReason(const QStringList& lines);
    // The graph an empty figure's reason stands over: the first one unless
    // the figure has a wider one for it.
    virtual QCustomPlot* mainGraph() const;
    // Lines of text named `name`, centred over the graph's axis rect in the theme's text colour.
    void addCentredText(QCustomPlot* graph, const QString& name, const QString& lines) const;
    // The x axis builder's default range, and the factor it multiplies x ranges by.
    const std::array<double, 2>& xRange() const { return xRange_; }
    double xScale() const { return xScale_; }

    // Called once the host has made the plot's view: removes what the view
    // holds, keeps it and lays the hosting views out. It builds no figure.
    virtual void setupPlot(QWidget* view);
    // Replaces the hosting views of the figure in the plot view; none without a view.
    virtual void layoutPlotViews() = 0;
    // Builds the figure from plotData; nothing happens without a view.
    virtual void updatePlot() = 0;

    // The records of a series, asked by its identifier. An identifier the
    // plot does not know, or a request without data of the plot's kind, gives
    // 0 records and no numbers. Field 0 is x, field 1 y.
    virtual std::size_t recordCount(int identifier) const = 0;
    virtual std::optional<double> number(int identifier, int field, std::size_t record) const = 0;
    virtual std::optional<tessel::AttributedTitle> dataLabel(int identifier, std::size_t record) const;
    // Where a data label stands across its record: 0.5 centres it above the
    // point, 1 ends it there (left of the point), 0 starts it there.
    virtual double dataLabelAlignment(int identifier, std::size_t record) const;
    virtual std::optional<QCPScatterStyle> plotSymbol(int identifier, std::size_t record) const;

    // --- builders ---------------------------------------------------------

    // A graph filling `view`, themed, with the plot area inset by graph + area paddings.
    QCustomPlot* makeGraph(PlotHostingView* view, const Paddings& graph, const Paddings& area);
    // The bottom axis (or, as a second axis, a top one); the main axis sets the x range.
    QCPAxis* makeXAxis(QCustomPlot* graph, const XAxisOptions& options);
    // The left axis (or, as a second axis, a right one); the main axis sets the y range.
    QCPAxis* makeYAxis(QCustomPlot* graph, const YAxisOptions<double>& options);
    QCPAxis* makeYAxis(QCustomPlot* graph, const YAxisOptions<float>& options);
    // Places the four frame axes at the edges of the plot area and makes both scales linear.
    void setPlotRanges(QCustomPlot* graph, QCPAxis* bottom, QCPAxis* top, QCPAxis* left, QCPAxis* right);
    // A series on the main axes, fed by this plot once it has an identifier (setIdentifier).
    ScatterPlot* makeScatterPlot(QCustomPlot* graph, const ScatterPlotOptions& options);
    // The same drawn in record order, for markers.
    MarkerPlot* makeMarkerPlot(QCustomPlot* graph, const ScatterPlotOptions& options);
    // Names a series and fills it from this plot's records.
    void setIdentifier(FedPlottable* series, int identifier);
    // Refills every series of the graph (or one series) from this plot's records.
    void reloadData(QCustomPlot* graph);
    void reloadData(FedPlottable& series);
    // A title above the plot area: plain in the text colour, else the attributed one;
    // its top centre at the plot-area frame's top centre moved by the displacement (x, y up).
    PlotTextItem* setGraphTitle(const std::optional<QString>& title,
                                const std::optional<tessel::AttributedTitle>& attributedTitle, QCustomPlot* graph,
                                std::array<int, 2> displacement);
    // Removes a hosting view (and its graph) from the plot view.
    void removePlotView(QWidget* view);
    void removeAllPlotViews();

    // Draws every hosting view that holds a graph, where it lies in the plot
    // view, onto `painter` (vectorised for a PDF page).
    void renderPlotViews(QCPPainter& painter, bool vectorized) const;
    // One PDF page of `rect`'s size (points) with the figure, as the bytes of
    // its file. Throws PlotExportError when the page cannot be made.
    QByteArray pdfPage(const QRectF& rect) const;
    // One PDF page of `rect`'s size (points) with the figure, written whole or
    // not at all. Throws PlotExportError when the page cannot be made or the
    // file cannot be written (its text names the path and the system's reason);
    // a failed write leaves the file that was there as it was, and no other.
    void writePDF(const QString& path, const QRectF& rect) const;

signals:
    void plotDataChanged();

protected:
    // Keeps the view; the previous one is released, not touched.
    void setPlotView(QWidget* view) { plotView_ = view; }
    void setXRange(const std::array<double, 2>& range) { xRange_ = range; }
    void setXScale(double scale) { xScale_ = scale; }
    // A new hosting view in the plot view, recorded in plotViews.
    PlotHostingView* addPlotView();
    void forgetPlotViews();

private:
    template <class Number>
    QCPAxis* makeYAxisOf(QCustomPlot* graph, const YAxisOptions<Number>& options);

    std::shared_ptr<const PlotData> plotData_;
    PlotTheme emptyTheme_ = PlotTheme::black;
    std::array<double, 2> xRange_{0.0, 1.0};
    double xScale_ = 1.0;
    QPointer<QWidget> plotView_;
    std::vector<QPointer<PlotHostingView>> plotViews_;
    // Removed hosting views wait here for their deletion (an event may still be on its way to them).
    std::unique_ptr<QWidget> retired_;
};

// Draws an annotation on the graph's main axes, its text box padded by 2
// points and placed by its alignment (top: its top left at the anchor;
// bottom and left: bottom left; right: bottom right); a `normal` location is
// turned into data units first. The item belongs to the graph. None, and
// nothing drawn, without a graph, a place or a text.
PlotTextItem* addToGraph(const PlotAnnotation& annotation, QCustomPlot* graph);

// A location given as fractions of the graph's visible ranges, in data units
// of its main axes; none without a graph or for fewer than two values.
std::optional<std::array<double, 2>> dataLocation(std::span<const double> location, const QCustomPlot* graph);

// The title item an axis builder made for the axis, if any.
PlotTextItem* axisTitleItem(const QCPAxis* axis);
// The property of an axis title that holds the offset its figure asked for.
inline constexpr const char* axisTitleOffsetProperty = "corvelianAxisTitleOffset";

// Lays out a plot view and its hosting views now, also while it is hidden.
void layoutNow(QWidget* view);

// The view's layout when it is a `Layout`, else a new one (replacing any
// other) without margins or spacing: where a plot arranges its hosting views.
template <class Layout>
Layout* freshLayout(QWidget* view) {
    if (auto* layout = qobject_cast<Layout*>(view->layout())) return layout;
    delete view->layout();
    auto* layout = new Layout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// A plot whose figure may have a colour bar at its right: a figure hosting
// view and, while the data has a colour bar, a 100-point colour-bar view.
class ColorbarPlot : public DataPlot {
    Q_OBJECT
public:
    using DataPlot::DataPlot;

    PlotHostingView* figureView() const;
    QCustomPlot* figureGraph() const;
    PlotHostingView* colorbarView() const;
    QCustomPlot* colorbarGraph() const;

    // Whether the current data carries a colour-bar definition.
    virtual bool hasColorBar() const = 0;

    // Removes the hosting views and lays out the figure view and, with a colour bar, the bar view.
    void layoutPlotViews() override;
    void clearPlotViews();
    // Draws the bar of `definition` on colorbarGraph: the table over the whole
    // plot area, a labelled value axis at its left. A discrete bar draws nothing.
    void makeColorBar(const ColorBarDefinition* definition);

    static constexpr double colorBarWidth = 100;
    // The colour bar's plot area within its view.
    static constexpr Paddings colorbarArea{50, 20, 20, 50};

protected:
    void setFigureGraph(QCustomPlot* graph);
    void setColorbarGraph(QCustomPlot* graph);

private:
    QPointer<PlotHostingView> figureView_;
    QPointer<PlotHostingView> colorbarView_;
    QPointer<QCustomPlot> figureGraph_;
    QPointer<QCustomPlot> colorbarGraph_;
};

// The figure of a plot as an image of its plot view's size (points) at
// `devicePixelRatio`; transparent where no graph draws.
QImage renderPlotImage(const DataPlot& plot, double devicePixelRatio = 1.0);

}  // namespace corvelian

namespace corvelian {

// The index of an identifier of the form base + index with index in
// 0 ..< count (the plots number their series and markers this way:
// 1000 + i, 2000 + i); none for any other code.
constexpr std::optional<std::size_t> identifierIndex(long long code, int base, int count = 1000) {
    if (code < base || code >= static_cast<long long>(base) + count) return std::nullopt;
    return static_cast<std::size_t>(code - base);
}

}  // namespace corvelian
