#pragma once

#include "app/analysis/IonBeamMap.h"
#include "app/common/Category.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace corvelian {

class CorvelianAppModel;
class DataModel;
class NavigationModel;

// What the data view's toolbar shows and does: the bright/dark switch's
// symbol and its press, the category picker's options and choice, and the
// plane picker's presence, options and choice. It reads and writes the
// window's navigation model, the data model's planes and the application's
// dark mode; the data view only shows its values and hands it the gestures
// (the undo steps of the pickers stay with the view's undo-aware rows).
// Main thread.
class DataToolbarModel final : public QObject {
    Q_OBJECT
public:
    DataToolbarModel(NavigationModel& navigation, DataModel& dataModel, CorvelianAppModel& appModel,
                     QObject* parent = nullptr);

    // The symbol of the bright/dark switch.
    QString themeSymbol() const;
    // The switch's press: flips dark mode, then asks the window's plots to
    // compute again in the new theme.
    void toggleTheme();

    // The category picker's options, in code order.
    static QStringList categoryTitles();
    // The chosen category's code.
    int category() const;
    // Chooses the category of a code; any other integer is dropped.
    void setCategory(int code);

    // The plane picker is shown under Ion Beam only.
    bool showsMapPicker() const { return showsMapPicker_; }
    // The planes the selected simulation offers, in order (none without one).
    const std::vector<IonBeamMap>& mapOptions() const { return mapOptions_; }
    QStringList mapTitles() const;
    // The chosen plane's code (the plane itself, whether offered or not).
    int map() const;
    // Chooses the plane of a code; any other integer is dropped.
    void setMap(int code);
    // The option of a plane's code; -1 when the simulation does not offer it.
    int mapRow(int code) const;
    // The plane's code of an option; -1 for a row of no option.
    int mapAt(int row) const;

signals:
    void themeChanged();
    // The category, the plane, the picker's presence or the plane options changed.
    void pickersChanged();

private:
    void update();

    NavigationModel& navigation_;
    DataModel& dataModel_;
    CorvelianAppModel& appModel_;
    bool showsMapPicker_ = false;
    std::vector<IonBeamMap> mapOptions_;
};

}  // namespace corvelian
