#pragma once

#include "app/documents/PlotFactory.h"
#include "app/views/analysis/PlotView.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QToolButton;

namespace paneware {
template <class T>
class UndoProvider;
}

namespace corvelian {

class CorvelianAppModel;
class DataToolbarModel;
class DocumentSession;

// The right-hand part of a document window: the plot the navigation model
// chose, and beneath it a toolbar row 34 high with the bright/dark switch of
// the plots, the plane picker (under Ion Beam only) and the category picker.
// A choice in a picker is an undo step ("Map", "Category") on the window's
// stack; a category chosen in the menu bar is taken without one. The plot's
// view comes from the maker it is given. What the toolbar shows and what its
// gestures do is its model's; the view binds the widgets to it.
class DataView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToolbarHeight = 34;
    static constexpr int kMapPickerWidth = 150;
    static constexpr int kCategoryPickerWidth = 200;
    static constexpr int kSwitchSize = 24;

    DataView(DocumentSession& session, CorvelianAppModel& appModel, PlotViewMaker makePlotView,
             QWidget* parent = nullptr);

    // A category chosen in the menu bar (no undo step).
    void showCategory(Category category);

    // The plot shown; none until the navigation model sends the first.
    const std::optional<PlotFactory>& plot() const { return plot_; }
    PlotView* plotView() const { return view_; }

    QToolButton* themeSwitch() const { return themeSwitch_; }
    QWidget* mapPicker() const { return mapRow_; }
    QComboBox* mapCombo() const { return mapCombo_; }
    QComboBox* categoryCombo() const { return categoryCombo_; }
    QWidget* toolbar() const { return toolbar_; }
    DataToolbarModel& toolbarModel() const { return *toolbarModel_; }
    // The planes the plane picker offers now.
    const std::vector<IonBeamMap>& mapOptions() const;

signals:
    // Another plot view replaced the one shown (one of another kind).
    void plotViewChanged();

private:
    // The bright/dark switch and the two pickers, in the row beneath the plot.
    void makeToolbar();
    // The pickers write the toolbar model, each choice one undo step.
    void bindPickers();
    void showPlot(const PlotFactory& plot);
    void updateThemeSwitch();
    void updatePickers();

    DocumentSession& session_;
    DataToolbarModel* toolbarModel_;
    PlotViewMaker makePlotView_;
    std::optional<PlotFactory> plot_;
    QWidget* plotArea_;
    PlotView* view_ = nullptr;
    QWidget* toolbar_;
    QToolButton* themeSwitch_;
    QWidget* mapRow_;
    QComboBox* mapCombo_;
    QComboBox* categoryCombo_;
    paneware::UndoProvider<int>* mapUndo_ = nullptr;
    paneware::UndoProvider<int>* categoryUndo_ = nullptr;
};

}  // namespace corvelian
