#pragma once

#include <QWidget>

class QVariantAnimation;

namespace paneware {

// The busy highlight: a soft band of the accent colour sweeping across its
// parent, over the parent's content, while on. The band comes in from beyond
// the left edge, so a short busy spell ends before anything of it shows. It
// covers the parent (and follows its size) but lets every mouse event
// through; it is hidden while the band is outside (the first part of the
// first sweep). Off, it is hidden and nothing animates.
//
//     auto* busy = new MovingHighlight(plotView);
//     connect(model, &Model::busyChanged, busy, &MovingHighlight::setActive);
class MovingHighlight : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSweepMilliseconds = 1400;

    explicit MovingHighlight(QWidget* parent);

    bool isActive() const { return active_; }
    void setActive(bool on);
    // Whether the band is moving now.
    bool isAnimating() const;
    // Where the band's centre is, from 0 (left edge) to 1 (right edge), and beyond while it enters and leaves.
    qreal phase() const { return phase_; }
    // The columns the band colours now; empty while it is outside.
    QRect band() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void moveTo(qreal phase);

    QVariantAnimation* animation_;
    bool active_ = false;
    qreal phase_ = 0;
};

}  // namespace paneware
