#include "app/viewmodels/analysis/AnalysisViewModel.h"

#include <QProcess>
#include <gtest/gtest.h>

// A plot computation still running when the application ends (a fit, as the
// user quits) has ended before the application object is gone: after it the
// process's statics, the loggers the fits write to among them, are destroyed
// under any computation left running (tests/tools/plot_exit_peer.cpp).
TEST(PlotComputationPool, AComputationRunningAsTheApplicationEndsEndsFirst) {
    QProcess peer;
    peer.start(QStringLiteral(CORVELIAN_BIN_DIR "/plot_exit_peer"), {});
    ASSERT_TRUE(peer.waitForFinished(60000)) << peer.errorString().toStdString();
    EXPECT_EQ(peer.readAllStandardOutput().trimmed(), QByteArray("ended"));
    EXPECT_EQ(peer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(peer.exitCode(), 0);
}
