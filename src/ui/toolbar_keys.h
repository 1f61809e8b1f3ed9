#pragma once
// The toolbar of the main window: its keys in order, with their captions and
// tips, and the mode each key runs.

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
    QKeySequence::StandardKey Key_Sequence = QKeySequence::UnknownKey;
};

// The keys from left to right.
std::span<const Toolbar_Button> Toolbar_Buttons();

// The mode of a toolbar key ("tbrProgram" -> Mode::Program); none for a key
// that runs no mode.
std::optional<Mode> Toolbar_Mode(std::string_view key);

} // namespace orvane::ui
