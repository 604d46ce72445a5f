#include "app/plotting/PlotTextItem.h"

#include "app/plotting/PlotStyle.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QThread>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace corvelian {

namespace {

// The layouts of the texts drawn lately on the GUI thread, by their coloured
// runs: a figure built again shows mostly the same titles, labels and
// annotations, and laying a text out costs far more than finding it here.
// A layout is only read once made, so items with the same runs share one.
// Kept until the process ends: a text layout let go after the application
// would reach for fonts that are gone.
class RecentLayouts {
public:
    std::shared_ptr<const tessel::TitleLayout> layoutOf(const tessel::AttributedTitle& runs) {
        // Compared whole (fonts and all) only where the cheap key matches.
        const std::size_t key = keyOf(runs);
        const auto found = std::find_if(entries_.begin(), entries_.end(),
                                        [&](const Entry& entry) { return entry.key == key && entry.runs == runs; });
        if (found != entries_.end()) return found->layout;
        auto made = std::make_shared<const tessel::TitleLayout>(runs, textLayoutDevice());
        if (entries_.size() < kCapacity) {
            entries_.push_back({key, runs, made});
        } else {
            entries_[next_] = {key, runs, made};  // the oldest goes
            next_ = (next_ + 1) % kCapacity;
        }
        return made;
    }

private:
    static constexpr std::size_t kCapacity = 128;
    struct Entry {
        std::size_t key;
        tessel::AttributedTitle runs;
        std::shared_ptr<const tessel::TitleLayout> layout;
    };

    // Equal runs give equal keys: their texts, colours, offsets and sizes.
    static std::size_t keyOf(const tessel::AttributedTitle& runs) {
        std::size_t key = runs.size();
        for (const tessel::TitleRun& run : runs) {
            key = qHashMulti(key, run.text, run.color.rgba64().toArgb32(), run.baselineOffset, run.font.pointSizeF());
        }
        return key;
    }
    std::vector<Entry> entries_;
    std::size_t next_ = 0;
};

}  // namespace

PlotTextItem::PlotTextItem(QCustomPlot* plot)
    : QCPAbstractItem(plot), position(createPosition(QStringLiteral("position"))) {
    setClipToAxisRect(false);
    setSelectable(false);
}

PlotTextItem::~PlotTextItem() = default;

void PlotTextItem::setText(const tessel::AttributedTitle& text) {
    text_ = text;
    layout_.reset();
}

void PlotTextItem::setDefaultColor(const QColor& color) {
    defaultColor_ = color;
    layout_.reset();
}

const tessel::TitleLayout& PlotTextItem::layout() const {
    if (!layout_) {
        tessel::AttributedTitle coloured = text_;
        for (tessel::TitleRun& run : coloured) {
            if (!run.color.isValid()) run.color = defaultColor_;
            run.font.setStyleStrategy(QFont::PreferNoShaping);  // no ligatures, as plotFont
        }
        static auto* const recent = new RecentLayouts;
        const QCoreApplication* application = QCoreApplication::instance();
        if (application && QThread::currentThread() == application->thread()) {
            layout_ = recent->layoutOf(coloured);
        } else {
            layout_ = std::make_shared<const tessel::TitleLayout>(coloured, textLayoutDevice());
        }
    }
    return *layout_;
}

QSizeF PlotTextItem::boxSize() const {
    const QRectF bounds = layout().boundingRect();
    return {bounds.width() + 2 * padding_, bounds.height() + 2 * padding_};
}

// From box coordinates (origin at the box's top left) to plot pixels.
QTransform PlotTextItem::placement() const {
    const QSizeF box = boxSize();
    const QPointF at = position->pixelPosition() + displacement_;
    QTransform transform;
    transform.translate(at.x(), at.y());
    transform.rotate(rotation_);
    transform.translate(-anchor_.x() * box.width(), -anchor_.y() * box.height());
    return transform;
}

QRectF PlotTextItem::pixelBoundingRect() const {
    return placement().mapRect(QRectF(QPointF(0, 0), boxSize()));
}

void PlotTextItem::draw(QCPPainter* painter) {
    const tessel::TitleLayout& title = layout();
    if (title.isEmpty() || dropped_) return;
    painter->save();
    painter->setTransform(placement(), true);
    if (plate_.isValid()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(plate_);
        painter->drawRect(QRectF(QPointF(0, 0), boxSize()));
    }
    // The title's origin is the start of its baseline; the box starts at its
    // bounding rect's top left, less the padding.
    const QRectF bounds = title.boundingRect();
    title.draw(*painter, QPointF(padding_ - bounds.left(), padding_ - bounds.top()));
    painter->restore();
}

}  // namespace corvelian
