#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace corvelian {

// A horizontal progress bar drawn from a fraction: a teal track at 30 %
// opacity over the whole width, and over it the bar, min(value × width,
// width) wide in the bar colour, both clipped to a rounded rectangle of
// corner radius min(45, height / 2). A change of the value moves the bar's
// end linearly over 0.35 s from where it is, or, while it still moves, from
// the value it was moving to. A negative or undefined value shows an empty
// track. It takes all the room it is given; the caller sets its height.
class ProgressBarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMilliseconds = 350;
    static QColor trackColor() { return QColor(0x30, 0xB0, 0xC7); }
    static constexpr qreal kTrackOpacity = 0.3;

    explicit ProgressBarView(QColor barColor, QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);
    // Shows the value at once, the bar not moved there (a new start).
    void jumpTo(double value);
    const QColor& barColor() const { return barColor_; }
    // The fraction drawn now (it trails value() while animating), 0 to 1.
    double shownFraction() const { return shown_; }
    bool isAnimating() const;

    QSize sizeHint() const override { return {200, 7}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor barColor_;
    double value_ = 0;
    double shown_ = 0;
    QVariantAnimation* animation_;
};

// The fraction a value fills: 0 for a negative or undefined value, at most 1.
double progressFraction(double value);

}  // namespace corvelian
