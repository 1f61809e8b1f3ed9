/*
 * Runs the steps that open and close a session. The order in Start_Up matters: Load_Config accepts
 * only a chip index within the filled list and a port that is enabled, so the list and the scan
 * come first.
 */
#include "session/session.h"

#include "base/catalogue.h"
#include "operations/chip_select.h"
#include "operations/image_file.h"
#include "operations/port_select.h"
#include "operations/settings.h"
#include "state/form.h"
#include "state/presenter.h"

#include <string>

namespace orvane {

void Fill_Device_List(App& app) {
    app.State.Device_Top = 65535;
    for (auto name : Offered_Chips) {
        app.Ui.Device_List_Add(std::string(name));
        ++app.State.Device_Count;
    }
    Set_Device_Index(app, 0);
}

void Restore_Settings(App& app, const std::string& file) {
    Load_Config(app);
    if (!file.empty()) {
        // Load_Config may have put the last run's file name in the window; it must not stand there
        // for a file that failed to load.
        if (!Load_Image_File(app, file)) app.Ui.Set_File_Name("");
        return;
    }
    const std::string last = app.Inputs ? app.Inputs->Get_File_Name() : std::string();
    if (!last.empty()) Load_Image_File(app, last);
}

void Start_Up(App& app, const std::string& file) {
    try {
        Fill_Device_List(app);
        Scan_Port(app, 8);
        Restore_Settings(app, file);
    } catch (...) {
        // An exception skips the remaining steps, but what was done before it stays.
        app.Ui.Set_File_Name("");
    }
}

void Shut_Down(App& app) {
    if (app.State.Shut_Down_Done) return;
    // Set before saving, so a failed save is not tried again.
    app.State.Shut_Down_Done = true;
    Save_Config(app);
}

} // namespace orvane
