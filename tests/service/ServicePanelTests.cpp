#include "service/ServicePanel.h"

#include <gtest/gtest.h>

using namespace cv;

TEST(ServiceButtons, StateTable) {
    struct {
        const char* what;
        int32_t state;
        bool canStart;
        int32_t kernel;
        TServiceButtons expected;
    } cases[] = {
        {"stopped, automatic or manual", 1, true, 0, {true, false, false}},
        {"stopped, disabled", 1, false, 0, {false, false, false}},
        {"stopped, disabled, kernel processes left", 1, false, 2, {false, false, true}},
        {"stopped, manual, kernel processes left", 1, true, 1, {true, false, true}},
        {"running", 4, true, 0, {false, true, true}},
        {"running with kernel processes", 4, true, 5, {false, true, true}},
        {"start pending", 2, true, 0, {false, false, false}},
        {"stop pending with kernel processes", 3, true, 3, {false, false, true}},
        {"unknown", 0, false, 0, {false, false, false}},
        {"unknown with kernel processes", 0, false, 1, {false, false, true}},
    };
    for (auto& c : cases)
        EXPECT_EQ(ComputeServiceButtons(c.state, c.canStart, c.kernel), c.expected) << c.what;
}

TEST(ServicePanelView, WhatThePanelShowsAfterAPoll) {
    const TServicePanelView running = ComputeServicePanel(4, true, true, 0, "Running", "Manual");
    EXPECT_EQ(running.Buttons, (TServiceButtons{false, true, true}));
    EXPECT_EQ(running.StatusImage, 0);
    EXPECT_FALSE(running.ServiceNotRunning);
    EXPECT_FALSE(running.ApplicationsCold);
    EXPECT_FALSE(running.StartTypeUnavailable);

    const TServicePanelView stopped =
        ComputeServicePanel(1, false, true, 0, "Stopped", "Automatic");
    EXPECT_EQ(stopped.StatusImage, 2);
    EXPECT_TRUE(stopped.ServiceNotRunning);
    EXPECT_TRUE(stopped.ApplicationsCold) << "a service that can be started shows them cold";

    // Not installed: nothing to start, the list disabled, cold only by the start rule.
    const TServicePanelView missing =
        ComputeServicePanel(0, false, false, 1, "Unknown", "Unavailable");
    EXPECT_EQ(missing.Buttons, (TServiceButtons{false, false, true}));
    EXPECT_TRUE(missing.StartTypeUnavailable);
    EXPECT_FALSE(missing.ApplicationsCold);
    EXPECT_EQ(missing.StatusText, "Unknown");
}

TEST(ServicePanelView, TheForceRuleIsTheSameForPollsAndProcessCounts) {
    for (int32_t kernel : {0, 1, 7})
        for (int32_t state : {0, 1, 2, 3, 4})
            EXPECT_EQ(ComputeServiceButtons(state, true, kernel).Force,
                      ForceStopEnabled(state == 4, kernel))
                << state << "/" << kernel;
}
