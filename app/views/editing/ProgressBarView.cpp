#include "app/views/editing/ProgressBarView.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace corvelian {

double progressFraction(double value) {
    if (!(value > 0)) return 0;  // negative, zero and NaN
    return std::min(value, 1.0);
}

ProgressBarView::ProgressBarView(QColor barColor, QWidget* parent)
    : QWidget(parent), barColor_(barColor), animation_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    animation_->setDuration(kAnimationMilliseconds);
    animation_->setEasingCurve(QEasingCurve::Linear);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shown_ = v.toDouble();
        update();
    });
}

bool ProgressBarView::isAnimating() const {
    return animation_->state() == QAbstractAnimation::Running;
}

void ProgressBarView::setValue(double value) {
    value_ = value;
    const double target = progressFraction(value);
    // Values that come faster than the animation: the bar jumps to the value
    // it was moving to and moves on from there, so it never trails the value
    // by more than the last step.
    if (isAnimating()) shown_ = animation_->endValue().toDouble();
    animation_->stop();
    if (target == shown_) return;
    animation_->setStartValue(shown_);
    animation_->setEndValue(target);
    animation_->start();
}

void ProgressBarView::jumpTo(double value) {
    animation_->stop();
    value_ = value;
    shown_ = progressFraction(value);
    update();
}

void ProgressBarView::paintEvent(QPaintEvent*) {
    const qreal w = width(), h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = std::min<qreal>(45, h / 2);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
    painter.setClipPath(clip);
    QColor track = trackColor();
    track.setAlphaF(kTrackOpacity);
    painter.fillRect(QRectF(0, 0, w, h), track);
    painter.fillRect(QRectF(0, 0, std::min(shown_ * w, w), h), barColor_);
}

}  // namespace corvelian
