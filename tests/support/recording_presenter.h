#pragma once
// A presenter for tests: widget values in memory (read back as the window's
// form), and a record of what the logic showed. Each rig adds how events run (scripted, or Qt's
// event loop).

#include "base/catalogue.h"
#include "operations/chip.h"
#include "operations/chip_select.h"
#include "session/session.h"
#include "state/lock_rules.h"
#include "state/memory_presenter.h"

#include <string>
#include <vector>

namespace orvane::testing {

// A mode, the automatic run or the lock read-back on the job the form
// describes, as the window runs them.
inline Op_Result Run_Mode(App& app, Mode mode) {
    return Run_Operation(app, mode, Form_Job(app)).Result;
}
inline Op_Result Run_Auto(App& app) {
    return Run_Automatic(app, Form_Job(app)).Result;
}
inline Op_Result Run_Lock_Read(App& app) {
    return Run_Read_Lock(app, Form_Job(app)).Result;
}

class Recording_Presenter : public Memory_Form {
  public:
    void Show_Message(const std::string& text) override { Messages.push_back(text); }
    void Show_Alert(Alert_Kind kind) override { Alerts.push_back(kind); }
    void Show_Notice(const std::string& text, const std::string& brief) override {
        Notices.push_back(text);
        Notice_Briefs.push_back(brief);
    }
    void Set_Activity_Status(const std::string& text) override {
        Memory_Presenter::Set_Activity_Status(text);
        Activity_History.push_back(text);
    }
    void Set_Progress_Value(int value) override {
        Memory_Presenter::Set_Progress_Value(value);
        ++Progress_Updates;
    }
    void Show_Code_Window() override { ++Code_Window_Shown; }
    void Set_Busy(bool busy) override {
        Memory_Presenter::Set_Busy(busy);
        Busy_History.push_back(busy);
    }

    std::vector<std::string> Messages;
    std::vector<Alert_Kind> Alerts;
    std::vector<std::string> Notices;
    std::vector<std::string> Notice_Briefs;
    std::vector<std::string> Activity_History;
    std::vector<bool> Busy_History;
    int Progress_Updates = 0;
    int Code_Window_Shown = 0;
};

// Puts the nine offered chips in the list and selects `chip` as a user would;
// a chip that is not offered is applied as a typed-in name.
inline void Select_Chip(App& app, Memory_Form& ui, const std::string& chip) {
    ui.Device_List.assign(Offered_Chips.begin(), Offered_Chips.end());
    app.State.Device_Count = static_cast<int>(ui.Device_List.size());
    int index = -1;
    for (std::size_t i = 0; i < ui.Device_List.size(); ++i)
        if (ui.Device_List[i] == chip) index = static_cast<int>(i);
    ui.Device_Index = -1; // so the choice counts as a change
    if (index < 0) {
        ui.Device_Text = chip;
        Apply_Selected_Chip(app);
    } else {
        Set_Device_Index(app, index);
    }
}

} // namespace orvane::testing
