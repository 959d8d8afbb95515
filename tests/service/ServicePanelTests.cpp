/*
 * Tests the pure functions behind the service panel. The first decides which of the start, stop
 * and force-stop buttons are enabled, from the service state, whether the service may be started,
 * and the number of kernel processes left. Another builds the whole panel view after a status
 * poll. The rest word the status-bar text for a command that did not end as asked, including its
 * progress while running. States use the Windows service state numbers: 1 stopped, 2 start
 * pending, 3 stop pending, 4 running, with 0 here for an unknown state.
 */
#include "service/ServicePanel.h"

#include <gtest/gtest.h>

using namespace cv;

// The table shows that Start is enabled only when the service is stopped and may be started. Stop
// is enabled only when it is running. Force is enabled when it is running or when any kernel
// process is left, whatever the state, so a pending or unknown service with kernel processes can
// still be forced.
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
    // The buttons are in the order start, stop, force.
    for (auto& c : cases)
        EXPECT_EQ(ComputeServiceButtons(c.state, c.canStart, c.kernel), c.expected) << c.what;
}

TEST(ServicePanelView, WhatThePanelShowsAfterAPoll) {
    // The status image is 0 for a running service and 2 for a stopped one, and a running service
    // is not flagged as not running.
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
    // With state 0 only force is enabled, because a kernel process is still counted.
    EXPECT_EQ(missing.Buttons, (TServiceButtons{false, false, true}));
    EXPECT_TRUE(missing.StartTypeUnavailable);
    EXPECT_FALSE(missing.ApplicationsCold);
    EXPECT_EQ(missing.StatusText, "Unknown");
}

// The force button from the button table must agree with ForceStopEnabled, which takes only
// "running" and the kernel count. Running is state 4, and every state is checked against kernel
// counts 0, 1 and 7.
TEST(ServicePanelView, TheForceRuleIsTheSameForPollsAndProcessCounts) {
    for (int32_t kernel : {0, 1, 7})
        for (int32_t state : {0, 1, 2, 3, 4})
            EXPECT_EQ(ComputeServiceButtons(state, true, kernel).Force,
                      ForceStopEnabled(state == 4, kernel))
                << state << "/" << kernel;
}

TEST(ServiceCommandTexts, WhatTheBarSaysWhenACommandDidNotEndAsAsked) {
    using R = TServiceCommandResult;
    // Builds a result that did not reach its goal, with the failure kind, Windows error code,
    // state reached and an optional reason.
    auto result = [](R::TFailure failure, uint32_t error, int32_t state, std::string reason = {}) {
        R r;
        r.Failure = failure;
        r.Error = error;
        r.State = state;
        r.Reason = std::move(reason);
        return r;
    };
    R reached;
    reached.Reached = true;
    struct {
        TServiceCommand Command;
        R Result;
        const char* Text;
    } cases[] = {
        {scmd_Start, reached, ""},
        {scmd_Stop, result(R::cf_Cancelled, 0, 4), ""}, // the window is going: nothing to say
        {scmd_Start, result(R::cf_Refused, 5, 1),
         "The service could not be started: access is denied (error 5)"},
        {scmd_Stop, result(R::cf_Refused, 1061, 4),
         "The service could not be stopped: the service cannot accept the control now (error "
         "1061)"},
        {scmd_Start, result(R::cf_TimedOut, 0, 2),
         "The service did not start within 20 s; it is Start Pending"},
        {scmd_Stop, result(R::cf_TimedOut, 0, 4),
         "The service did not stop within 20 s; it is still Running"},
        {scmd_Force, result(R::cf_TimedOut, 0, 4),
         "The service did not stop within 20 s of the forced shutdown; it is still Running"},
        {scmd_Stop, result(R::cf_Unopened, 1060, 0, "the service \"Corvane\" cannot be opened: x"),
         "The service could not be stopped: the service \"Corvane\" cannot be opened: x"},
    };
    // The 20000 ms timeout appears in the text as 20 s. A timed-out command names the state the
    // service was left in. A refusal gives the error text with its code, an unopened service gives
    // its reason, and a reached or cancelled command gives an empty text.
    for (const auto& c : cases)
        EXPECT_EQ(ServiceCommandNotice(c.Command, c.Result, 20000), c.Text) << c.Text;
    // The progress text is the action name, an ellipsis and the seconds so far, with the force
    // wording for a forced stop.
    EXPECT_EQ(ServiceCommandProgress(scmd_Stop, 12), "Stopping\u2026 12 s");
    EXPECT_EQ(ServiceCommandProgress(scmd_Force, 0), "Force stopping\u2026 0 s");
    EXPECT_EQ(StartTypeChangeNotice("Disabled", "access is denied (error 5)"),
              "The start type could not be changed to Disabled: access is denied (error 5)");
}
