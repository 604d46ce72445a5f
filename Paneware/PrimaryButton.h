#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

class QVariantAnimation;

namespace paneware {

// The look of a dialog's confirming and cancelling buttons: a filled rounded
// rectangle of exactly width × height points (whatever the label), the label
// centred in it.
struct PrimaryButtonStyle {
    QColor backgroundColor;
    QColor textColor;
    qreal width;
    qreal height;
    qreal cornerRadius;   // circular corners
    qreal fontSize;       // pixel size of the label's font
    bool disabled;        // gray fill instead of backgroundColor; the button still works
    qreal textSidePadding;
    QFont::Weight weight;

    // The dialogs' buttons: 70 × 20, radius 4, 13-point regular white label,
    // green to confirm ("OK", "Import"), gray to cancel.
    static PrimaryButtonStyle confirm();
    static PrimaryButtonStyle cancel();
};

// A push button in PrimaryButtonStyle. While it is held down the whole button
// grows to 1.1 times its size about its centre, easing out over 0.2 s, and
// eases back when released; the widget reserves that 10 % so the grown button
// is never clipped. It is never a dialog's default button: Return does not
// press it. Clicking it takes the keyboard focus, so a field still being
// edited commits its text before the click is handled.
class PrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kAnimationMilliseconds = 200;
    static constexpr qreal kPressedScale = 1.1;

    PrimaryButton(const QString& text, const PrimaryButtonStyle& style, QWidget* parent = nullptr);

    const PrimaryButtonStyle& buttonStyle() const { return style_; }
    void setButtonStyle(const PrimaryButtonStyle& style);

    // The current drawing scale: 1 at rest, 1.1 held down, between while animating.
    qreal scale() const { return scale_; }
    // The filled rectangle at rest, in widget coordinates.
    QRectF buttonRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void animateTo(qreal target);

    PrimaryButtonStyle style_;
    qreal scale_ = 1;
    QVariantAnimation* animation_;
};

}  // namespace paneware
