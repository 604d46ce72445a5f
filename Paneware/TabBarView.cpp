#include "Paneware/TabBarView.h"

#include "Paneware/Colors.h"
#include "Paneware/Symbols.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace paneware {

namespace {

constexpr int kItemPadding = 8;   // around each item's icon and label
constexpr int kItemSpacing = 8;   // between the items, and between icon and label

// One tab: icon over label, on the control background, clickable all over.
// Tab reaches it and Space selects it; a click selects it without taking the
// focus from the field being edited.
class TabItem final : public QAbstractButton {
public:
    TabItem(const QString& text, const QString& iconName, QWidget* parent)
        : QAbstractButton(parent), iconName_(iconName) {
        setText(text);
        setFocusPolicy(Qt::TabFocus);
        QFont f = font();
        f.setPixelSize(TabBarView::kLabelPixelSize);
        f.setWeight(QFont::Normal);
        setFont(f);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setSelected(bool selected) {
        selected_ = selected;
        update();
    }
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        const int width = std::max(TabBarView::kIconSize, metrics.horizontalAdvance(text()));
        const int height = TabBarView::kIconSize + kItemSpacing / 2 + metrics.height();
        return {width + 2 * kItemPadding, height + 2 * kItemPadding};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colors::controlBackground(*this));
        const QColor colour = selected_ ? colors::accent(*this) : colors::secondary(*this);
        const QSize content = sizeHint() - QSize(2 * kItemPadding, 2 * kItemPadding);
        const int top = (height() - content.height()) / 2;
        const QRect icon((width() - TabBarView::kIconSize) / 2, top, TabBarView::kIconSize, TabBarView::kIconSize);
        painter.drawPixmap(icon, symbolPixmap(iconName_, TabBarView::kIconSize, colour, devicePixelRatioF()));
        painter.setPen(colour);
        const QRect label(0, icon.bottom() + 1 + kItemSpacing / 2, width(), QFontMetrics(font()).height());
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text());
        if (hasFocus()) {
            // Keyboard focus: a thin ring of the label colour inside the item
            // (the accent marks the selected tab).
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(colors::withOpacity(colors::label(*this), 0.6), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    }

private:
    QString iconName_;
    bool selected_ = false;
};

class Bar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colors::controlBackground(*this));
    }
};

}  // namespace

TabBarView::TabBarView(int selection, TabBarPosition position, const QList<Tab>& tabs, int height, QWidget* parent)
    : QWidget(parent), selection_(selection), position_(position), bar_(new Bar(this)), stack_(new QStackedWidget(this)),
      emptyPage_(new QWidget(this)) {
    auto* barLayout = new QHBoxLayout(bar_);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(kItemSpacing);
    barLayout->addStretch(1);
    // The pages before the items: a window opens with the focus in its first
    // field, and Tab walks the page on show, then the bar.
    for (const Tab& tab : tabs) stack_->addWidget(tab.page);
    for (int i = 0; i < tabs.size(); ++i) {
        tabText_ << tabs[i].text;
        tabIconNames_ << tabs[i].iconName;
        pages_ << tabs[i].page;
        auto* item = new TabItem(tabs[i].text, tabs[i].iconName, bar_);
        connect(item, &QAbstractButton::clicked, this, [this, i] { setSelection(i); });
        barLayout->addWidget(item, 0, Qt::AlignVCenter);
        items_ << item;
    }
    barLayout->addStretch(1);
    bar_->setFixedHeight(height);
    bar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* shadow = new QGraphicsDropShadowEffect(bar_);
    shadow->setColor(QColor(0, 0, 0, 64));  // black at 0.25
    shadow->setBlurRadius(3);
    shadow->setOffset(0, position_ == TabBarPosition::top ? 1 : -1);
    bar_->setGraphicsEffect(shadow);

    stack_->addWidget(emptyPage_);
    stack_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (position_ == TabBarPosition::top) layout->addWidget(bar_);
    layout->addWidget(stack_, 1);
    if (position_ == TabBarPosition::bottom) layout->addWidget(bar_);
    bar_->raise();  // the bar and its shadow are drawn over the page
    showSelection();
}

void TabBarView::setSelection(int index) {
    if (index == selection_) return;
    selection_ = index;
    showSelection();
    emit selectionChanged(index);
}

QWidget* TabBarView::tabItem(int index) const { return items_.value(index); }

QWidget* TabBarView::page(int index) const { return pages_.value(index); }

QWidget* TabBarView::currentPage() const { return stack_->currentWidget(); }

void TabBarView::showSelection() {
    const bool inside = selection_ >= 0 && selection_ < tabNumber();
    stack_->setCurrentWidget(inside ? pages_[selection_] : emptyPage_);
    for (int i = 0; i < items_.size(); ++i) static_cast<TabItem*>(items_[i])->setSelected(i == selection_);
}

}  // namespace paneware
