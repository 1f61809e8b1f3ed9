#pragma once
// Where the last verify failed, as the main window shows it: the third status
// panel counts the differing bytes of the group, the detail above AUTO PROGRAM
// shows that group as the file has it and as the chip answered it, and the
// activity panel's tip says it in a sentence.

#include "state/job.h"

#include <QString>

class QFont;
class QLabel;
class QWidget;

namespace orvane::ui {

// The detail label ("lblVerify_Detail") on `parent`, in a fixed font a little
// smaller than `base`.
QLabel* Make_Verify_Detail(QWidget* parent, const QFont& base);

// Shows `fail` in the panel and the detail, or clears and hides them when no
// verify failed.
void Show_Verify_Failure(const Verify_Failure& fail, QLabel& panel, QLabel& detail);
void Clear_Verify_Failure(QLabel& panel, QLabel& detail);

// The tip of the activity panel: the failure in a sentence, empty when none.
QString Verify_Failure_Tip(const Verify_Failure& fail);

} // namespace orvane::ui
