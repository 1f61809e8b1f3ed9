#include "ui/toolbar_keys.h"

#include <array>
#include <utility>

namespace orvane::ui {

namespace {

// The tips say what a button does; the key is in the tip where it has one.
const Toolbar_Button Buttons[] = {
    {"LOAD", "tbrLoad", "Load a HEX file into the code buffer (Ctrl+O)"},
    {"SAVE", "tbrSave", "Save the code buffer as a HEX file (Ctrl+S)"},
    {"READ", "tbrRead", "Read the whole chip into the code buffer (F5)", QKeySequence::Refresh},
    {"BLANK", "tbrBlank", "Check that the chip is blank"},
    {"ERASE", "tbrErase", "Erase the whole chip"},
    {"PROG", "tbrProgram", "Program the code buffer into the chip"},
    {"VERIFY", "tbrVerify", "Compare the chip with the code buffer"},
    {"LOCK", "tbrLock", "Write the lock bits ticked under Lock Bit"},
    {"CONFIG", "tbrConfig", "Not used by this programmer"},
    {"VCD", "tbrViewCode", "Show and edit the code buffer"},
    {"ID", "tbrDetect_ID", "Check the chip's signature against the chosen chip"},
};

} // namespace

std::span<const Toolbar_Button> Toolbar_Buttons() {
    return Buttons;
}

std::optional<Mode> Toolbar_Mode(std::string_view key) {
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

} // namespace orvane::ui
