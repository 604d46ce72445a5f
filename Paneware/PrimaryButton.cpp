/*
 * Draws a rounded push button that changes scale while it is pressed. The pressed and released
 * signals start animateTo, the animation writes scale_ and asks for a repaint, and paintEvent
 * draws the shape at that scale. Layout and hit testing use the style's measures and not scale_,
 * so neither moves during the animation.
 */
#include "Paneware/PrimaryButton.h"

#include "Paneware/Colors.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace paneware {

namespace {

// The usual ease-out timing curve, cubic Bézier (0, 0) (0.58, 1).
QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The start (0, 0) is implied: the first two points are the controls and the last is the end,
    // which an easing curve needs at (1, 1).
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}  // namespace

PrimaryButtonStyle PrimaryButtonStyle::confirm() {
    return {colors::green(), colors::white(), 70, 20, 4, 13, false, 0, QFont::Normal};
}

PrimaryButtonStyle PrimaryButtonStyle::cancel() {
    return {colors::gray(), colors::white(), 70, 20, 4, 13, false, 0, QFont::Normal};
}

PrimaryButton::PrimaryButton(const QString& text, const PrimaryButtonStyle& style, QWidget* parent)
    : QAbstractButton(parent), animation_(new QVariantAnimation(this)) {
    setText(text);
    // Clicking takes the focus, so a field being edited commits before the click is handled.
    setFocusPolicy(Qt::StrongFocus);
    animation_->setDuration(kAnimationMilliseconds);
    animation_->setEasingCurve(easeOut());
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scale_ = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { animateTo(kPressedScale); });
    connect(this, &QAbstractButton::released, this, [this] { animateTo(1.0); });
    setButtonStyle(style);
}

void PrimaryButton::setButtonStyle(const PrimaryButtonStyle& style) {
    style_ = style;
    QFont f = font();
    // A pixel size must be above 0: 12.6 gives 13, and 0.3 rounds to 0 and is raised to 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(style_.fontSize))));
    f.setWeight(style_.weight);
    setFont(f);
    setFixedSize(sizeHint());
    updateGeometry();
    update();
}

// Leaves room for the shape at its pressed scale, rounded up so that the widget's edge does not
// cut it.
QSize PrimaryButton::sizeHint() const {
    return {static_cast<int>(std::ceil(style_.width * kPressedScale)),
            static_cast<int>(std::ceil(style_.height * kPressedScale))};
}

QRectF PrimaryButton::buttonRect() const {
    // Centred on whole pixels, so the edges at rest are crisp.
    const qreal left = std::floor((width() - style_.width) / 2);
    // A widget 27 high around a shape 20 high leaves 3.5 above, which becomes 3.
    const qreal top = std::floor((height() - style_.height) / 2);
    return {left, top, style_.width, style_.height};
}

void PrimaryButton::keyPressEvent(QKeyEvent* event) {
    // Return and Enter press the focused button, as Space does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter arrives with KeypadModifier set, which must not count as a held modifier.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Auto-repeat is left out so that holding the key clicks once.
    if (enter && modifiers == Qt::NoModifier && !event->isAutoRepeat()) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The margin around the resting shape takes no clicks, even while the shape is drawn over it.
bool PrimaryButton::hitButton(const QPoint& pos) const { return buttonRect().contains(pos); }

void PrimaryButton::animateTo(qreal target) {
    animation_->stop();
    // Starts from the scale on show, so a release in the middle of the press animation turns back
    // without a jump.
    animation_->setStartValue(scale_);
    animation_->setEndValue(target);
    animation_->start();
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = buttonRect();
    // Moves the origin to the centre for the scaling and back again, so the shape scales about its
    // middle and not the widget's corner.
    painter.translate(r.center());
    painter.scale(scale_, scale_);
    painter.translate(-r.center());

    QPainterPath shape;
    shape.addRoundedRect(r, style_.cornerRadius, style_.cornerRadius);
    // The clip rounds the corners of the plain rectangle fill and also cuts off a label too long
    // for the shape.
    painter.setClipPath(shape);
    painter.fillRect(r, style_.disabled ? colors::gray() : style_.backgroundColor);
    painter.setPen(style_.textColor);
    painter.setFont(font());
    const QRectF textRect = r.adjusted(style_.textSidePadding, 0, -style_.textSidePadding, 0);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        // Keyboard focus (Space presses the button): a thin ring of the label's colour inside the fill.
        painter.setPen(QPen(colors::withOpacity(style_.textColor, 0.75), 1));
        painter.setBrush(Qt::NoBrush);
        // Inset by 1.5, the line of width 1 covers the second pixel from the edge. The radius
        // shrinks by the same amount to follow the corner, 4 becoming 2.5, and stops at 0.
        painter.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), std::max<qreal>(0, style_.cornerRadius - 1.5),
                                std::max<qreal>(0, style_.cornerRadius - 1.5));
    }
}

}  // namespace paneware
