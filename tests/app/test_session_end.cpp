/*
 * Checks that planSessionEnd and runSessionEnd allow or refuse the end of a session, and which
 * steps they run. Recorder stands in for the actions and logs each step by name in the order it is
 * called. Its two flags make the save report failure or the priority reset throw. This shows
 * whether a failing step changes the outcome or stops the steps after it.
 */
#include "app/session_end.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Records what the steps did, in order.
class Recorder : public SessionEndActions {
public:
    // When set, saveConfig still logs "save" but returns false.
    bool failSave = false;
    // When set, resetPriorities logs "reset" and then throws.
    bool failReset = false;
    QStringList done;

    bool saveConfig() override {
        done << QStringLiteral("save");
        // The step is always recorded, so a failed save shows up in done like a successful one.
        return !failSave;
    }
    void resetPriorities() override {
        done << QStringLiteral("reset");
        if (failReset)
            throw std::runtime_error("refused");
    }
    void writeLog(const QString& text) override { done << text; }
    void markSessionEnding() override { done << QStringLiteral("ending"); }
    void removeCrashMarker() override { done << QStringLiteral("unmark"); }
};

} // namespace

TEST(SessionEnd, DisableShutdownByOwnShutdownBySave) {
    const QStringList allowed = {QStringLiteral("save"), QStringLiteral("reset"),
                                 QStringLiteral("! System Shutdown."), QStringLiteral("ending"),
                                 QStringLiteral("unmark")};
    const QStringList refused = {QStringLiteral("! System Shutdown Aborted.")};
    const struct {
        // The eight rows cover every combination of the three flags. allow is false only where
        // disable is set and own is not.
        bool disable, own, saveFails, allow;
    } cases[] = {
        {false, false, false, true}, {false, false, true, true},  {false, true, false, true},
        {false, true, true, true},   {true, false, false, false}, {true, false, true, false},
        {true, true, false, true},   {true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "disable " << c.disable << " own " << c.own
                                        << " save fails " << c.saveFails);
        Recorder actions;
        actions.failSave = c.saveFails;
        // For example, {true, false, false, false} is refused and records only the aborted log
        // line. {true, true, true, true} runs all five steps even though its save failed.
        EXPECT_EQ(runSessionEnd(planSessionEnd(c.disable, c.own), actions), c.allow);
        // A failed save changes nothing that follows it.
        EXPECT_EQ(actions.done, c.allow ? allowed : refused);
    }
}

TEST(SessionEnd, AStepThatThrowsDoesNotStopTheOthers) {
    Recorder actions;
    actions.failReset = true;
    // The run still counts as allowed and the steps after the reset still run. This passes only if
    // runSessionEnd keeps the exception from escaping.
    EXPECT_TRUE(runSessionEnd(planSessionEnd(false, false), actions));
    EXPECT_EQ(actions.done.last(), QStringLiteral("unmark"));
}
