#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QStackedWidget;
class QHBoxLayout;

namespace paneware {

// A bar of tabs (each an icon over a short label) at the top or bottom of a
// region; the page of the selected tab fills the rest. The bar has the given
// height whatever its items need, sits on the control background and casts a
// soft shadow onto the page (downwards at the top, upwards at the bottom).
// The selected tab's icon and label take the accent colour, the others the
// secondary colour. Clicking anywhere on a tab's padded item selects it.
//
// A selection outside the tabs (the caller's choice, or no tabs at all) shows
// an empty page and is kept as given.
class TabBarView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int selection READ selection WRITE setSelection NOTIFY selectionChanged)
public:
    enum class TabBarPosition { top = 0, bottom = 1 };

    struct Tab {
        QString text;
        QString iconName;  // a symbol name, see symbolPixmap
        QWidget* page;     // becomes the view's child
    };

    static constexpr int kIconSize = 20;
    static constexpr int kLabelPixelSize = 11;

    TabBarView(int selection, TabBarPosition position, const QList<Tab>& tabs, int height, QWidget* parent = nullptr);

    int selection() const { return selection_; }
    void setSelection(int index);

    TabBarPosition tabBarPosition() const { return position_; }
    int tabNumber() const { return static_cast<int>(tabText_.size()); }
    const QStringList& tabText() const { return tabText_; }
    const QStringList& tabIconNames() const { return tabIconNames_; }

    QWidget* bar() const { return bar_; }
    // The item of tab `index` in the bar (for tests and accessibility); null outside.
    QWidget* tabItem(int index) const;
    // The page on show: the selected tab's page, or the empty page.
    QWidget* currentPage() const;
    QWidget* page(int index) const;

signals:
    void selectionChanged(int index);

private:
    void showSelection();

    int selection_;
    TabBarPosition position_;
    QStringList tabText_;
    QStringList tabIconNames_;
    QList<QWidget*> pages_;
    QWidget* bar_;
    QList<QWidget*> items_;
    QStackedWidget* stack_;
    QWidget* emptyPage_;
};

}  // namespace paneware
