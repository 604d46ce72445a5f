#include "app/views/editing/SimulationListView.h"

#include "support/HeldPool.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QThreadPool>
#include <vector>

using namespace corvelian;

// Qt's global pool may be busy with anyone's work (or its threads slow to come
// by on a loaded machine): a frame of the spinner never waits for it.
TEST(BusySpinner, AFrameNeverWaitsForQtsThreadPool) {
    BusySpinner spinner;
    spinner.resize(spinner.sizeHint());
    testsupport::HeldPool pool(*QThreadPool::globalInstance(), 5000);
    ASSERT_TRUE(pool.holdAll());
    // On a screen of one and of two device pixels per point.
    std::vector<QImage> frames;
    for (const int ratio : {1, 2}) {
        QImage frame(spinner.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(ratio);
        frame.fill(Qt::transparent);
        spinner.render(&frame, {}, {}, QWidget::RenderFlags());
        frames.push_back(frame);
    }
    EXPECT_EQ(pool.releaseAndCountGivenUp(), 0) << "a frame waited for the pool's threads";
    for (const QImage& frame : frames) {
        // The ring is drawn all round: its top, bottom, left and right.
        const int w = frame.width(), h = frame.height(), m = frame.height() / 2;
        const int edge = 6 * static_cast<int>(frame.devicePixelRatio());
        for (const QPoint& at : {QPoint(m, edge), QPoint(m, h - 1 - edge), QPoint(edge, m), QPoint(w - 1 - edge, m)})
            EXPECT_GT(qAlpha(frame.pixel(at)), 0)
                << "ratio " << frame.devicePixelRatio() << " at " << at.x() << "," << at.y();
    }
}
