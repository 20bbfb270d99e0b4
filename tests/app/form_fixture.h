#pragma once
// Shared set-up of the tests that build the main window offscreen: a clean
// registry store, no instance mutex left from an earlier test in the same
// process, and every modal box answered and recorded.
#include "app/crash_detector.h"
#include "app/form1.h"
#include "app/modal.h"
#include "app/previous_instance.h"
#include "platform/fake_process_api.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        std::filesystem::remove_all(platform::configHome() + "/velmaris", ec);
        delete PreviousInstance;
        PreviousInstance = nullptr;
        modal::resetForTests();
        // A stand-in for Byenote that leaves a mark when it is started.
        companionDir = vtest::makeTempDir("companion");
        companionMark = companionDir + "/started";
        vtest::writeFile(companionDir + "/Byenote",
                         "#!/bin/sh\necho started > '" + companionMark + "'\n");
        std::filesystem::permissions(companionDir + "/Byenote", std::filesystem::perms::owner_all);
    }
    void TearDown() override {
        delete PreviousInstance;
        PreviousInstance = nullptr;
        modal::resetForTests();
    }

    // For tests whose ticks see the machine's own processes: a new program's
    // rule dialog is answered with an inactive rule, so that no pass of the
    // tick touches a process the test did not start.
    static void inactiveNewRules(const modal::Call& call) {
        if (call.kind != modal::Kind::Dialog || !call.dialog)
            return;
        if (auto* unknown = call.dialog->findChild<QAbstractButton*>("LbSpeedButton1"))
            unknown->setChecked(true);
    }

    // Answers every box with `answer` and records it.
    std::vector<modal::Call> calls;
    int answer = modal::mrOk;
    std::function<void(const modal::Call&)> onCall;
    modal::ScopedHook hook{[this](const modal::Call& call) -> std::optional<int> {
        calls.push_back(call);
        if (onCall)
            onCall(call);
        return answer;
    }};
    int beeps = 0;
    modal::ScopedBeepHook beepHook{[this] { ++beeps; }};

    // A main window as the program makes it, whose shut-down starts the
    // stand-in companion.
    std::unique_ptr<TForm1> makeForm() {
        auto form = std::make_unique<TForm1>();
        form->CompanionFolder = companionDir + "/";
        Form1 = form.get();
        return form;
    }
    // A main window whose tick reads the scripted source: its processes, no
    // icons, and its clock, which stands at `clock` already because the first
    // tick takes its baseline before its snapshot. FormCreate is the caller's.
    std::unique_ptr<TForm1> makeScriptedForm(platform::FakeProcessApi& fake,
                                             uint64_t clock = 10000000) {
        auto form = makeForm();
        form->ProcessApi = &fake;
        fake.setClock(clock);
        form->TickClock = [&fake] { return fake.systemClock(); };
        form->IconExtractor = [](const std::string&) { return QIcon(); };
        return form;
    }
    std::string companionDir;
    std::string companionMark;
    // Whether the stand-in companion ran within the given time.
    bool companionStarted(int withinMs = 3000) const {
        for (int waited = 0;; waited += 20) {
            if (std::filesystem::exists(companionMark))
                return true;
            if (waited >= withinMs)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    static bool crashMarkerExists() {
        platform::Registry registry;
        return registry.valueExists(platform::RegRoot::CurrentUser, kLocalCfgKey,
                                    kCrashDetectorValue);
    }
};
