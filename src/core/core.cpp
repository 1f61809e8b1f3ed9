/*
 * Ties the front end's boxes and chip list to the program state and runs start-up and shut-down.
 * Set_Box and Run_Lock_Rules call each other, and the unchanged-value test in Set_Box ends that
 * recursion. Together the rules keep a ladder: a higher lock bit that is set has the lower ones
 * set too.
 */
#include "core/core.h"

#include "devices/catalogue.h"
#include "image/binary_image.h"
#include "image/intel_hex.h"
#include "link/port_select.h"
#include "settings/settings.h"

namespace orvane {

const char* Alert_Text(Alert_Kind kind) {
    return kind == Alert_Kind::Port_Not_Open ? Alert_Port_Not_Open : Alert_Board_Not_Found;
}

namespace {

// The lock-bit rules, run for a lock-bit box whose value has just changed.
void Run_Lock_Rules(App& app, Box box, int value) {
    // From all clear, setting box 3 sets box 1, whose rule then does nothing, and box 2, whose
    // rule finds box 1 already set.
    switch (box) {
    case Box::Lock_Bit1:
        if (value == 0) {
            Set_Box(app, Box::Lock_Bit2, 0);
            Set_Box(app, Box::Lock_Bit3, 0);
        }
        break;
    case Box::Lock_Bit2:
        if (value == 1) Set_Box(app, Box::Lock_Bit1, 1);
        else Set_Box(app, Box::Lock_Bit3, 0);
        break;
    case Box::Lock_Bit3:
        if (value == 1) {
            Set_Box(app, Box::Lock_Bit1, 1);
            Set_Box(app, Box::Lock_Bit2, 1);
        }
        break;
    default: break;
    }
}

bool Is_Lock_Box(Box box) {
    return box == Box::Lock_Bit1 || box == Box::Lock_Bit2 || box == Box::Lock_Bit3;
}

} // namespace

void Set_Box(App& app, Box box, int value) {
    if (app.Ui.Get_Box(box) == value) return;
    app.Ui.Set_Box(box, value);
    if (Is_Lock_Box(box)) Run_Lock_Rules(app, box, value);
}

// The front end already holds the new value, so Set_Box would see no change and skip the rules.
void Lock_Box_Clicked(App& app, Box box) {
    if (Is_Lock_Box(box)) Run_Lock_Rules(app, box, app.Ui.Get_Box(box));
}

void Set_Device_Index(App& app, int index) {
    if (app.Ui.Get_Device_Index() == index) return;
    app.Ui.Set_Device_Index(index);
    Apply_Selected_Chip(app);
}

void Start_Up(App& app) {
    app.State.Device_Top = 65535;
    try {
        // The list is filled before index 0 is selected, because the chip is looked up by the
        // list's text.
        for (auto name : Offered_Chips) app.Ui.Device_List_Add(std::string(name));
        Set_Device_Index(app, 0);
        Scan_Port(app, 8);
        Load_Config(app);
        const std::string file = app.Ui.Get_File_Name();
        if (!file.empty()) Load_Image_File(app, file);
    } catch (...) {
        // An exception in any step skips the remaining ones; what was already set up stays.
        app.Ui.Set_File_Name("");
    }
}

void Shut_Down(App& app) {
    if (app.State.Shut_Down_Done) return;
    // Set before saving, so a save that throws is not tried again.
    app.State.Shut_Down_Done = true;
    Save_Config(app);
}

} // namespace orvane
