#include "Paneware/TabBarView.h"

#include "Paneware/Colors.h"
#include "Paneware/Symbols.h"

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

// Qt's blur, the one its own drop shadow draws with.
void qt_blurImage(QPainter* painter, QImage& image, qreal radius, bool quality, bool alphaOnly, int transposed = 0);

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

// The bar's shadow, drawn as Qt's drop shadow draws it: the bar's outline
// blurred, tinted and moved by the offset, the bar over it. The shadow
// depends on the outline alone (the bar's alpha), so it is kept while the
// outline stays: Qt's effect blurs it anew at every repaint that reaches the
// bar, such as a tab's focus ring going when a dialog's button is pressed,
// which then costs more than the rest of the dialog's painting.
class BarShadow final : public QGraphicsEffect {
public:
    BarShadow(const QColor& color, qreal radius, const QPointF& offset, QObject* parent)
        : QGraphicsEffect(parent), color_(color), radius_(radius), offset_(offset) {}

    QRectF boundingRectFor(const QRectF& rect) const override {
        return rect.united(rect.translated(offset_).adjusted(-radius_, -radius_, radius_, radius_));
    }

protected:
    void draw(QPainter* painter) override {
        QPoint position;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &position, PadToEffectiveBoundingRect);
        if (source.isNull()) return;
        QImage outline = source.toImage().convertToFormat(QImage::Format_Alpha8);
        if (shadow_.isNull() || outline != outline_ ||
            shadow_.devicePixelRatio() != source.devicePixelRatio()) {
            outline_ = std::move(outline);
            shadow_ = makeShadow(source);
        }
        // In device coordinates, so the pixmaps are not scaled.
        const QTransform restore = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        painter->drawImage(QPointF(position), shadow_);
        painter->drawPixmap(QPointF(position), source, QRectF());
        painter->setWorldTransform(restore);
    }

private:
    QImage makeShadow(const QPixmap& source) const {
        QImage moved(source.size(), QImage::Format_ARGB32_Premultiplied);
        moved.setDevicePixelRatio(source.devicePixelRatio());
        moved.fill(0);
        QPainter painter(&moved);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawPixmap(offset_, source);
        painter.end();
        QImage shadow(moved.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.setDevicePixelRatio(source.devicePixelRatio());
        shadow.fill(0);
        painter.begin(&shadow);
        qt_blurImage(&painter, moved, radius_, false, true);
        painter.end();
        painter.begin(&shadow);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(shadow.rect(), color_);
        painter.end();
        return shadow;
    }

    QColor color_;
    qreal radius_;
    QPointF offset_;
    QImage outline_;  // the bar's alpha the shadow was made from
    QImage shadow_;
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

    // Black at 0.25, 3 points of blur, a point beyond the bar's edge.
    bar_->setGraphicsEffect(
        new BarShadow(QColor(0, 0, 0, 64), 3, QPointF(0, position_ == TabBarPosition::top ? 1 : -1), bar_));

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
