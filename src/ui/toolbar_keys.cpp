/*
 * Ties toolbar buttons, Action menu items, modes and shortcuts together through static tables and
 * linear lookups. The toolbar key, such as "tbrRead", is the link: Toolbar_Mode turns it into a
 * mode, and Toolbar_Shortcut finds the menu item that names it and takes that item's key. A chip
 * operation's shortcut therefore stands once, in Items, and reaches the button's tip from there.
 * Keys are matched by exact text, so one renamed in a table has to be renamed in the others and in
 * Toolbar_Shortcut.
 */
#include "ui/toolbar_keys.h"

#include <QString>

#include <array>
#include <utility>

namespace orvane::ui {

namespace {

// The tips say what a button does; Toolbar_Tip adds its key.
const Toolbar_Button Buttons[] = {
    {"LOAD", "tbrLoad", "Load a HEX file into the code buffer"},
    {"SAVE", "tbrSave", "Save the code buffer as a HEX file"},
    {"READ", "tbrRead", "Read the whole chip into the code buffer"},
    {"BLANK", "tbrBlank", "Check that the chip is blank"},
    {"ERASE", "tbrErase", "Erase the whole chip"},
    {"PROG", "tbrProgram", "Program the code buffer into the chip"},
    {"VERIFY", "tbrVerify", "Compare the chip with the code buffer"},
    {"LOCK", "tbrLock", "Write the lock bits ticked under Lock Bit"},
    {"CONFIG", "tbrConfig", "Not used by this programmer"},
    {"VCD", "tbrViewCode", "Show and edit the code buffer"},
    {"ID", "tbrDetect_ID", "Check the chip's signature against the chosen chip"},
};

// The chip operations on the function keys in the toolbar's order, the lock
// on Ctrl+L, and what reads something back from the chip on Ctrl+Shift.
const Action_Item Items[] = {
    {"mnuAction_Read", "&Read", Qt::Key_F5, Action_Run::Toolbar, "tbrRead"},
    {"mnuAction_Blank_Check", "&Blank Check", Qt::Key_F6, Action_Run::Toolbar, "tbrBlank"},
    {"mnuAction_Erase", "&Erase", Qt::Key_F7, Action_Run::Toolbar, "tbrErase"},
    {"mnuAction_Program", "&Program", Qt::Key_F8, Action_Run::Toolbar, "tbrProgram"},
    {"mnuAction_Verify", "&Verify", Qt::Key_F9, Action_Run::Toolbar, "tbrVerify"},
    {"mnuAction_Secure_Device", "&Secure Device", Qt::CTRL | Qt::Key_L, Action_Run::Toolbar,
     "tbrLock"},
    {"mnuAction_Read_Lock", "Read &Lock", Qt::CTRL | Qt::SHIFT | Qt::Key_L, Action_Run::Read_Lock,
     nullptr, "Read the chip's lock bits into the boxes under Lock Bit"},
    {"mnuAction_Read_ID", "Read &ID", Qt::CTRL | Qt::SHIFT | Qt::Key_I, Action_Run::Toolbar,
     "tbrDetect_ID"},
    {"mnuAction_Read_Checksum", "Read &Checksum", Qt::CTRL | Qt::SHIFT | Qt::Key_C,
     Action_Run::Read_Checksum, nullptr,
     "Read the chip and show the CRC-32 and the sum of what it holds"},
    {"mnuAction_Auto_Program", "&Auto Program", Qt::Key_F12, Action_Run::Automatic, nullptr,
     "Run the steps ticked under Auto Function, one after another"},
};

} // namespace

std::span<const Toolbar_Button> Toolbar_Buttons() {
    // The span views a static array, so it stays valid for the whole run and keeps the table's
    // order.
    return Buttons;
}

std::span<const Action_Item> Action_Items() {
    return Items;
}

std::optional<Mode> Toolbar_Mode(std::string_view key) {
    // "tbrConfig" has no entry and gives nullopt. The size must match the list: a larger one would
    // leave entries with an empty key, which an empty `key` would match.
    static constexpr std::array<std::pair<std::string_view, Mode>, 10> Keys = {{
        {"tbrLoad", Mode::Load},
        {"tbrSave", Mode::Save},
        {"tbrViewCode", Mode::View_Code},
        {"tbrRead", Mode::Read},
        {"tbrErase", Mode::Erase},
        {"tbrBlank", Mode::Blank},
        {"tbrProgram", Mode::Program},
        {"tbrVerify", Mode::Verify},
        {"tbrLock", Mode::Lock},
        {"tbrDetect_ID", Mode::Detect_ID},
    }};
    for (const auto& [k, mode] : Keys)
        if (key == k) return mode;
    return std::nullopt;
}

QKeySequence Action_Shortcut(Action_Run run) {
    // The first match wins. Read_Lock, Read_Checksum and Automatic each stand on one item, but
    // seven items share Action_Run::Toolbar, which would give Read's F5; Toolbar_Shortcut tells
    // those apart.
    for (const Action_Item& item : Items)
        if (item.Run == run) return QKeySequence(item.Key);
    return {};
}

QKeySequence Toolbar_Shortcut(std::string_view key) {
    // The file and buffer buttons have no item in Items, so their keys are given here. Open and
    // Save are Qt's standard keys, which follow the platform.
    if (key == "tbrLoad") return QKeySequence(QKeySequence::Open);
    if (key == "tbrSave") return QKeySequence(QKeySequence::Save);
    if (key == "tbrViewCode") return QKeySequence(View_Buffer_Key);
    // Toolbar_Key is null for items without a button and must be tested before the comparison,
    // which would read through it. "tbrLock" ends at Secure Device and gives Ctrl+L; "tbrConfig"
    // matches nothing and gets an empty sequence.
    for (const Action_Item& item : Items)
        if (item.Toolbar_Key && key == item.Toolbar_Key) return QKeySequence(item.Key);
    return {};
}

QString Toolbar_Tip(const Toolbar_Button& button) {
    const QKeySequence key = Toolbar_Shortcut(button.Key);
    QString tip = button.Tip;
    // "tbrErase" becomes "Erase the whole chip (F7)"; a button without a key keeps its plain tip,
    // with no empty brackets.
    if (!key.isEmpty()) tip += " (" + key.toString(QKeySequence::NativeText) + ")";
    return tip;
}

} // namespace orvane::ui
