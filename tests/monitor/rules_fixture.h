#pragma once
// The main window with its tick fed by the scripted process source, for the
// tests of new programs and both lists: a rule defaults file and an event log
// of the test's own, every box answered (FormTest) and the rule dialogs seen.
#include "app/form_fixture.h"
#include "monitor/rule_dialog.h"
#include "monitor/rule_table.h"
#include "platform/fake_process_api.h"
#include "support/fake_frames.h"

#include <unistd.h>

namespace rulestest {

inline const int kOwn = static_cast<int>(getpid());

using fakeframes::fp;
using fakeframes::frame;

class RulesFormTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        ClearRules();
        onCall = [this](const modal::Call& call) {
            if (auto* dialog = qobject_cast<TForm2*>(call.dialog)) {
                ++dialogs;
                if (onDialog)
                    onDialog(*dialog);
            }
        };
    }
    void TearDown() override {
        ClearRules();
        FormTest::TearDown();
    }

    // The main window after its start-up, its tick fed by the fake, its
    // rule defaults and log in a folder of the test's own.
    std::unique_ptr<TForm1> start() {
        folder = vtest::makeTempDir("rules");
        auto form = makeScriptedForm(fake);
        form->VisibleWindowPids = [this] { return windows; };
        form->ProcessUid = [](int) { return std::optional<uint32_t>(getuid()); };
        form->PreIniFile = folder + "/pre.ini";
        form->FormCreate();
        EXPECT_TRUE(form->StartupComplete);
        form->LogPath = QString::fromStdString(folder + "/Velmaris.LOG");
        form->CheckBox8->setChecked(true);
        form->dxfCheckBox4->setChecked(false); // no file checks of made-up programs
        return form;
    }
    // The counted rule of a program; null when it has none.
    static const proc* ruleOf(const std::string& path, const std::string& name) {
        const uint32_t j = FindRuleExact(name, path);
        return j < NumProcsList ? &ProcsList[j] : nullptr;
    }
    std::vector<platform::FakeAction> actionsOf(platform::FakeActionKind kind) const {
        std::vector<platform::FakeAction> out;
        for (const platform::FakeAction& a : fake.actions())
            if (a.kind == kind)
                out.push_back(a);
        return out;
    }

    platform::FakeProcessApi fake{kOwn};
    std::string folder;
    std::vector<int> windows;
    int dialogs = 0;
    std::function<void(TForm2&)> onDialog;
};

} // namespace rulestest
