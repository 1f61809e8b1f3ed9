#pragma once
// The keys of the main window: the toolbar's buttons in order, with their
// captions and tips, and the mode each runs; the Action menu's items, with the
// key of each; and the key that runs what a toolbar button runs.

#include "state/job.h"

#include <QKeySequence>

#include <optional>
#include <span>
#include <string_view>

namespace orvane::ui {

struct Toolbar_Button {
    const char* Caption;
    const char* Key;
    const char* Tip;
};

// The keys from left to right.
std::span<const Toolbar_Button> Toolbar_Buttons();

// The mode of a toolbar key ("tbrProgram" -> Mode::Program); none for a key
// that runs no mode.
std::optional<Mode> Toolbar_Mode(std::string_view key);

// What an Action menu item runs.
enum class Action_Run {
    Toolbar,       // what its toolbar button runs
    Read_Lock,     // READ LOCK
    Read_Checksum, // READ, then the sums of what the chip holds
    Automatic,     // AUTO PROGRAM
};

struct Action_Item {
    const char* Name;    // "mnuAction_Read"
    const char* Caption; // "&Read"
    QKeyCombination Key;
    Action_Run Run;
    const char* Toolbar_Key = nullptr; // for Action_Run::Toolbar
    const char* Tip = nullptr;
};

// The Action menu's items that start an operation, from top to bottom.
std::span<const Action_Item> Action_Items();

// The keys of the File menu's items that a toolbar button matches.
inline constexpr QKeyCombination View_Buffer_Key = Qt::CTRL | Qt::Key_B;

// The key of the Action menu's item that runs `run` (READ LOCK:
// Ctrl+Shift+L).
QKeySequence Action_Shortcut(Action_Run run);
// The key that runs what the toolbar button `key` runs (LOAD: Ctrl+O, READ:
// F5), empty for a button without one.
QKeySequence Toolbar_Shortcut(std::string_view key);
// The tip of a toolbar button: what it does and its key.
QString Toolbar_Tip(const Toolbar_Button& button);

} // namespace orvane::ui
