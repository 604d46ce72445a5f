/*
 * Turns the window's navigation state and the data model's planes into values for the toolbar
 * pickers. Picker presence and plane options are cached and recomputed in update() whenever one of
 * the connected signals arrives. A choice goes the other way, into the navigation model, and comes
 * back through its change signal.
 */
#include "app/documents/DataToolbarModel.h"

#include "app/documents/CorvelianAppModel.h"
#include "app/documents/NavigationModel.h"
#include "app/viewmodels/DataModel.h"

#include <algorithm>

namespace corvelian {

DataToolbarModel::DataToolbarModel(NavigationModel& navigation, DataModel& dataModel, CorvelianAppModel& appModel,
                                   QObject* parent)
    : QObject(parent), navigation_(navigation), dataModel_(dataModel), appModel_(appModel) {
    connect(&appModel_, &CorvelianAppModel::darkModeChanged, this, &DataToolbarModel::themeChanged);
    connect(&navigation_, &NavigationModel::selectedCategoryChanged, this, &DataToolbarModel::update);
    connect(&navigation_, &NavigationModel::selectedMapIDChanged, this, &DataToolbarModel::update);
    connect(&navigation_, &NavigationModel::selectedSimulationIDChanged, this, &DataToolbarModel::update);
    connect(&dataModel_, &DataModel::simulationsChanged, this, &DataToolbarModel::update);
    // The first values are set here directly, without the pickersChanged that update() would send.
    showsMapPicker_ = navigation_.selectedCategory() == Category::ionBeam;
    mapOptions_ = dataModel_.availableMaps(navigation_.selectedSimulationID());
}

QString DataToolbarModel::themeSymbol() const {
    return appModel_.darkModeImage();
}

void DataToolbarModel::toggleTheme() {
    // setDarkMode stores the new theme before it returns, so the plots asked for next are computed
    // after the preference has changed.
    appModel_.setDarkMode(!appModel_.darkMode());
    navigation_.requestPlotReload();
}

QStringList DataToolbarModel::categoryTitles() {
    QStringList titles;
    for (Category category : allCategories) titles << QString::fromLatin1(title(category).data());
    return titles;
}

int DataToolbarModel::category() const {
    return code(navigation_.selectedCategory());
}

void DataToolbarModel::setCategory(int code) {
    if (const auto category = categoryFromCode(code)) navigation_.setSelectedCategory(*category);
}

QStringList DataToolbarModel::mapTitles() const {
    QStringList titles;
    for (IonBeamMap map : mapOptions_) titles << QString::fromLatin1(description(map).data());
    return titles;
}

int DataToolbarModel::map() const {
    return static_cast<int>(navigation_.selectedMapID());
}

void DataToolbarModel::setMap(int code) {
    // The code serves as an index into allIonBeamMaps, while map() and mapAt() return the enum's
    // own value. They agree only as long as the list is in the order of the enum values.
    if (code >= 0 && code < static_cast<int>(allIonBeamMaps.size()))
        navigation_.setSelectedMapID(allIonBeamMaps[static_cast<std::size_t>(code)]);
}

// Rows count only the offered planes. If the options have the codes 0 and 2, code 2 is row 1,
// mapAt(1) gives 2 back, and code 1 gives -1.
int DataToolbarModel::mapRow(int code) const {
    const auto found = std::find(mapOptions_.begin(), mapOptions_.end(), static_cast<IonBeamMap>(code));
    return found == mapOptions_.end() ? -1 : static_cast<int>(found - mapOptions_.begin());
}

int DataToolbarModel::mapAt(int row) const {
    if (row < 0 || row >= static_cast<int>(mapOptions_.size())) return -1;
    return static_cast<int>(mapOptions_[static_cast<std::size_t>(row)]);
}

void DataToolbarModel::update() {
    // Both cached values are renewed before the signal, so a listener that reads them in its slot
    // gets the new state.
    showsMapPicker_ = navigation_.selectedCategory() == Category::ionBeam;
    mapOptions_ = dataModel_.availableMaps(navigation_.selectedSimulationID());
    emit pickersChanged();
}

}  // namespace corvelian
