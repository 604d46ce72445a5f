/*
 * Lets the user type a search text, clear it with one click, and see from the outline whether the
 * entry is being edited. The line edit's own text is the only store of the query: typing, setQuery
 * and the clear button each change that text, and its textChanged signal then shows or hides the
 * clear button and emits queryChanged. Focus changes of the entry arrive through an event filter,
 * which records them in focused_ and repaints the outline.
 */
#include "Paneware/SearchTextField.h"

#include "Paneware/Colors.h"
#include "Paneware/Symbols.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace paneware {

namespace {

constexpr qreal kCornerRadius = 5;
constexpr int kIconSize = 12;
constexpr int kClearSize = 14;

// The clear button: its symbol only, no frame.
class ClearButton final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(rect(), icon().pixmap(size(), devicePixelRatioF()));
    }
};

}  // namespace

SearchTextField::SearchTextField(QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)), entry_(new QLineEdit(this)), clear_(new ClearButton(this)) {
    entry_->setPlaceholderText(QStringLiteral("Search..."));
    entry_->setFrame(false);
    // The entry draws no background of its own: the field's shows through.
    QPalette entryPalette = entry_->palette();
    entryPalette.setColor(QPalette::Base, Qt::transparent);
    entry_->setPalette(entryPalette);
    // Focus events go to the entry, not to this widget, so the filter is the only way focused_
    // learns of them.
    entry_->installEventFilter(this);

    icon_->setFixedSize(kIconSize, kIconSize);
    clear_->setFixedSize(kClearSize, kClearSize);
    // A click on the clear button leaves the focus in the entry, so the user can type on at once.
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->setCursor(Qt::ArrowCursor);
    clear_->setToolTip(tr("Clear"));
    clear_->hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 0, 2, 0);
    row->setSpacing(6);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(entry_, 1, Qt::AlignVCenter);
    row->addWidget(clear_, 0, Qt::AlignVCenter);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Giving the field the focus puts the cursor in the entry.
    setFocusProxy(entry_);

    connect(entry_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        emit queryChanged(text);
    });
    connect(clear_, &QAbstractButton::clicked, this, [this] { setQuery(QString()); });
    updateIcons();
}

QString SearchTextField::query() const { return entry_->text(); }

void SearchTextField::setQuery(const QString& query) {
    // QLineEdit::setText moves the cursor to the end, so a listener that writes the same query
    // back must not reach it.
    if (query != entry_->text()) entry_->setText(query);
}

QSize SearchTextField::sizeHint() const { return {200, 24}; }

bool SearchTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entry_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        focused_ = event->type() == QEvent::FocusIn;
        update();
    }
    // The base returns false, so the entry still handles its own focus event.
    return QWidget::eventFilter(watched, event);
}

void SearchTextField::changeEvent(QEvent* event) {
    // The label colour is painted into the pixmaps, so they must be made anew when the palette
    // changes.
    if (event->type() == QEvent::PaletteChange) updateIcons();
    QWidget::changeEvent(event);
}

void SearchTextField::updateIcons() {
    const qreal dpr = devicePixelRatioF();
    icon_->setPixmap(symbolPixmap(QStringLiteral("magnifyingglass"), kIconSize,
                                  colors::withOpacity(colors::label(*this), 0.8), dpr));
    // The clear symbol at half opacity in a button at half opacity.
    clear_->setIcon(QIcon(symbolPixmap(QStringLiteral("xmark.circle.fill"), kClearSize,
                                       colors::withOpacity(colors::label(*this), 0.25), dpr)));
}

void SearchTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF all = rect();
    QPainterPath background;
    background.addRoundedRect(all, kCornerRadius, kCornerRadius);
    painter.fillPath(background, colors::controlBackground(*this));

    // The outline: one point less high than the background (the last row is
    // left out, so the lines fall on whole pixels), drawn inside that frame.
    const qreal width = focused_ ? 3 : 1;
    const QColor colour = focused_ ? colors::withOpacity(colors::accent(*this), 0.7)
                                   : colors::withOpacity(colors::gray(), 0.4);
    // A pen is centred on its path, so insetting by half its width keeps the line inside the
    // frame. In a 200 × 24 field the frame is 200 × 23; the 1-point line runs from 0.5 to 199.5
    // across, the 3-point one from 1.5 to 198.5.
    const QRectF outline = QRectF(all.x(), all.y(), all.width(), all.height() - 1)
                               .adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(QPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outline, kCornerRadius, kCornerRadius);
}

}  // namespace paneware
