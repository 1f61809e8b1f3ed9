/*
 * Keeps the lock-bit boxes consistent by recursion: a rule changes other boxes through Set_Box,
 * which runs their rules in turn, and the chain ends because setting spreads only to lower bits
 * and clearing only to higher ones.
 */
#include "state/lock_rules.h"

namespace orvane {

namespace {

// The lock-bit rules, run for a lock-bit box whose value has just changed.
void Run_Lock_Rules(App& app, Box box, int value) {
    switch (box) {
    case Box::Lock_Bit1:
        if (value == 0) {
            Set_Box(app, Box::Lock_Bit2, 0);
            Set_Box(app, Box::Lock_Bit3, 0);
        }
        break;
    case Box::Lock_Bit2:
        if (value == 1)
            Set_Box(app, Box::Lock_Bit1, 1);
        else
            Set_Box(app, Box::Lock_Bit3, 0);
        break;
    case Box::Lock_Bit3:
        if (value == 1) {
            Set_Box(app, Box::Lock_Bit1, 1);
            Set_Box(app, Box::Lock_Bit2, 1);
        }
        break;
    default:
        break;
    }
}

bool Is_Lock_Box(Box box) {
    return box == Box::Lock_Bit1 || box == Box::Lock_Bit2 || box == Box::Lock_Bit3;
}

} // namespace

void Set_Box(App& app, Box box, int value) {
    // Without a form there is no old value to compare with, so the rules run each time.
    if (app.Inputs && app.Inputs->Get_Box(box) == value) return;
    app.Ui.Set_Box(box, value);
    if (Is_Lock_Box(box)) Run_Lock_Rules(app, box, value);
}

void Lock_Box_Clicked(App& app, Box box) {
    // The click has already changed the box, so Set_Box would find the value equal and run
    // nothing.
    if (Is_Lock_Box(box) && app.Inputs) Run_Lock_Rules(app, box, app.Inputs->Get_Box(box));
}

} // namespace orvane
