/*
 * Checks how Progress objects form a tree. A child is added with a share of the parent's units,
 * which is credited to the parent's completed count once the child finishes; the fraction also
 * reflects partly done children. Cancelling passes down to children, whether added earlier or
 * later.
 */
#include "Calcora/Fit/Progress.h"

#include <gtest/gtest.h>

#include <memory>

using calcora::Progress;

TEST(Progress, FinishedChildrenCountTheirPendingUnitsOnce) {
    Progress parent(10);
    auto a = std::make_shared<Progress>();
    auto b = std::make_shared<Progress>(4);
    parent.addChild(a, 6);
    parent.addChild(b, 4);
    EXPECT_EQ(parent.children().size(), 2u);
    EXPECT_EQ(parent.completedUnitCount(), 0);

    b->completeUnits(2);
    // Half of b's 4-unit share is 2 of the parent's 10 units.
    EXPECT_DOUBLE_EQ(parent.fractionCompleted(), 0.2) << "half of b's 4 units";
    b->completeUnits(2);
    EXPECT_EQ(parent.completedUnitCount(), 4);
    b->complete();
    b->setCompletedUnitCount(4);
    EXPECT_EQ(parent.completedUnitCount(), 4) << "credited once";

    // With a total set, a can finish and adds its 6 units to b's 4.
    a->setTotalUnitCount(3);
    a->complete();
    EXPECT_EQ(parent.completedUnitCount(), 10);
    EXPECT_DOUBLE_EQ(parent.fractionCompleted(), 1.0);
}

TEST(Progress, IndeterminateChildrenNeverFinish) {
    Progress parent(5);
    auto child = std::make_shared<Progress>();
    parent.addChild(child, 5);
    // Without a total, no count amounts to finished.
    child->setCompletedUnitCount(100);
    EXPECT_EQ(parent.completedUnitCount(), 0);
}

TEST(Progress, CancellingReachesChildren) {
    Progress parent(2);
    auto before = std::make_shared<Progress>();
    parent.addChild(before, 1);
    parent.cancel();
    EXPECT_TRUE(before->isCancelled());
    auto after = std::make_shared<Progress>();
    parent.addChild(after, 1);
    EXPECT_TRUE(after->isCancelled());
}

TEST(Progress, ChildOutlivingItsParent) {
    auto child = std::make_shared<Progress>(1);
    {
        Progress parent(1);
        parent.addChild(child, 1);
    }
    child->complete();  // no parent left to credit
    EXPECT_EQ(child->completedUnitCount(), 1);
}
