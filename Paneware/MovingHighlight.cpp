#include "Paneware/MovingHighlight.h"

#include "Paneware/Colors.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

namespace paneware {

namespace {

constexpr qreal kBandWidth = 0.35;  // of the parent's width
constexpr qreal kPeakOpacity = 0.28;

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
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        phase_ = value.toReal();
        update();
    });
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
        show();
        animation_->start();
    } else {
        animation_->stop();
        hide();
    }
}

bool MovingHighlight::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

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
    QLinearGradient band(centre - half, 0, centre + half, height() * 0.15);
    const QColor peak = colors::withOpacity(colors::accent(*this), kPeakOpacity);
    QColor clear = peak;
    clear.setAlpha(0);
    band.setColorAt(0, clear);
    band.setColorAt(0.5, peak);
    band.setColorAt(1, clear);
    painter.fillRect(rect(), band);
}

}  // namespace paneware
