#include "Paneware/MovingHighlight.h"

#include "Paneware/Colors.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace paneware {

namespace {

constexpr qreal kBandWidth = 0.35;  // of the parent's width
constexpr qreal kPeakOpacity = 0.28;
// Qt's raster engine splits a fill of 96 rows or more over its global thread
// pool and waits for the pieces: on a busy machine the wait for a free thread
// stalls the GUI thread far longer than the fill itself. The band is painted
// in strips of fewer device rows, which Qt fills on the calling thread.
constexpr int kDeviceRowsPerFill = 64;

}  // namespace

MovingHighlight::MovingHighlight(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    animation_->setStartValue(-kBandWidth);
    animation_->setEndValue(1 + kBandWidth);
    animation_->setDuration(kSweepMilliseconds);
    animation_->setEasingCurve(QEasingCurve::InOutSine);
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { moveTo(value.toReal()); });
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

void MovingHighlight::setActive(bool on) {
    if (on == active_) return;
    active_ = on;
    if (on) {
        setGeometry(parentWidget()->rect());
        raise();
        // Shown once the band enters: a computation that ends before then
        // costs the parent no paint at all.
        phase_ = -kBandWidth;
        animation_->start();
    } else {
        animation_->stop();
        hide();
    }
}

void MovingHighlight::moveTo(qreal phase) {
    const QRect before = isVisible() ? band() : QRect();
    phase_ = phase;
    if (!active_) return;
    const QRect now = band();
    if (!isVisible()) {
        if (!now.isEmpty()) show();
        return;
    }
    // Only the columns the band leaves and enters are painted again (the
    // parent beneath them too): a frame of the whole plot costs milliseconds.
    const QRect changed = before.united(now);
    if (!changed.isEmpty()) update(changed);
}

QRect MovingHighlight::band() const {
    const qreal w = width();
    const qreal half = kBandWidth * w / 2;
    const qreal run = 2 * half;
    if (run <= 0) return {};
    const qreal centre = phase_ * w;
    const qreal rise = height() * 0.15;
    // Beyond its two ends the gradient is clear: only the columns the band
    // crosses somewhere between the top and the bottom are coloured.
    const qreal left = centre - half - height() * rise / run;
    const qreal right = centre - half + (run * run + rise * rise) / run;
    return QRect(QPoint(static_cast<int>(std::floor(left)) - 1, 0),
                 QPoint(static_cast<int>(std::ceil(right)) + 1, height()))
        .intersected(rect());
}

bool MovingHighlight::isAnimating() const {
    return animation_->state() == QAbstractAnimation::Running;
}

bool MovingHighlight::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        // Stay above children added later.
        if (event->type() == QEvent::ChildAdded && active_) raise();
    }
    return QWidget::eventFilter(watched, event);
}

void MovingHighlight::paintEvent(QPaintEvent*) {
    if (!active_) return;
    QPainter painter(this);
    const qreal w = width();
    const qreal centre = phase_ * w;
    const qreal half = kBandWidth * w / 2;
    const qreal rise = height() * 0.15;
    QLinearGradient band(centre - half, 0, centre + half, rise);
    const QColor peak = colors::withOpacity(colors::accent(*this), kPeakOpacity);
    QColor clear = peak;
    clear.setAlpha(0);
    band.setColorAt(0, clear);
    band.setColorAt(0.5, peak);
    band.setColorAt(1, clear);
    const QRect columns = this->band();
    if (columns.isEmpty()) return;
    const qreal ratio = std::max<qreal>(1, devicePixelRatioF());
    const int rows = std::max(1, static_cast<int>(std::floor(kDeviceRowsPerFill / ratio)));
    for (int top = columns.top(); top <= columns.bottom(); top += rows)
        painter.fillRect(QRect(columns.left(), top, columns.width(), std::min(rows, columns.bottom() + 1 - top)), band);
}

}  // namespace paneware
