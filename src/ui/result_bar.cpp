#include "ui/result_bar.h"

#include "ui/board_tile.h"

#include <QProgressBar>
#include <QVariant>

#include <algorithm>

namespace orvane::ui {

Result_Bar::Result_Bar(QWidget* parent) : Bar_(new QProgressBar(parent)) {
    Bar_->setObjectName("ProgressBar1");
    Bar_->setTextVisible(false);
    Bar_->setRange(0, 100);
    Bar_->setValue(0);
    Bar_->setMaximumHeight(16);
    Bar_->setAlignment(Qt::AlignCenter);
}

void Result_Bar::Set_Maximum(int value) {
    // A range of 0 to 0 would turn QProgressBar into a busy indicator, so a maximum of 0 or less
    // becomes 1.
    Bar_->setRange(0, std::max(1, value));
}

void Result_Bar::Set_Value(int value) {
    // QProgressBar ignores a value outside its range; clamped, 120 of 100 fills the bar instead of
    // leaving it where it was.
    Bar_->setValue(std::clamp(value, Bar_->minimum(), Bar_->maximum()));
}

void Result_Bar::Clear() {
    Not_Connected_ = false;
    Bar_->setStyleSheet({});
    Bar_->setProperty("result", QVariant());
    Bar_->setValue(Bar_->minimum());
    Bar_->setTextVisible(false);
}

void Result_Bar::Begin() {
    // Has to come first, as it hides the text turned on below. It also drops the old result, which
    // would make End keep the text.
    Clear();
    // While it runs, the bar says how to stop it.
    Bar_->setFormat("%p%  (Esc: stop)");
    Bar_->setTextVisible(true);
}

void Result_Bar::End() {
    if (Bar_->property("result").isNull()) Bar_->setTextVisible(false);
}

QString Result_Bar::Result() const {
    return Bar_->property("result").toString();
}

void Result_Bar::Show(const Chip_Outcome& outcome) {
    const Verdict verdict = Verdict_Of(outcome);
    const char* text = "Failed";
    const char* colour = Fail_Colour;
    switch (verdict) {
    case Verdict::Passed:
        text = "Passed";
        colour = Pass_Colour;
        break;
    case Verdict::Stopped:
        text = "Stopped";
        colour = Stop_Colour;
        break;
    case Verdict::Unverified:
        // Neither green nor red: written, and not known to be right.
        text = Unverified_Text;
        colour = Unverified_Colour;
        break;
    case Verdict::Did_Nothing:
        // Neither green nor red: the chip was not touched.
        text = Did_Nothing_Text(outcome);
        colour = Idle_Colour;
        break;
    case Verdict::Failed:
        break;
    }
    Bar_->setValue(Bar_->maximum());
    Bar_->setFormat(text);
    Bar_->setTextVisible(true);
    Bar_->setStyleSheet(QString("QProgressBar { text-align: center; }"
                                "QProgressBar::chunk { background-color: %1; }")
                            .arg(colour));
    Bar_->setProperty("result", text);
    Not_Connected_ = verdict == Verdict::Did_Nothing && outcome.Result == Op_Result::No_Port;
}

} // namespace orvane::ui
