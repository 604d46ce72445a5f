#pragma once

#include <QObject>

namespace corvelian {

// The application-wide announcement that the user chose another plot theme in
// the settings ("PlotTheme.didChange"). Plots computed afterwards read the new
// theme from the preferences; listeners may redraw sooner. Main thread.
class PlotThemeNotification final : public QObject {
    Q_OBJECT
public:
    static PlotThemeNotification& center();

    // Posts the announcement with its sender as object.
    void post(QObject* sender) { emit didChange(sender); }

signals:
    void didChange(QObject* sender);

private:
    PlotThemeNotification() = default;
};

}  // namespace corvelian
