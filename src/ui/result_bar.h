#pragma once
// The bar under AUTO PROGRAM: an operation's progress while it runs, then its
// result at a glance: green "Passed", red "Failed", amber "Stopped", or grey
// with the reason when the run did nothing ("No step ticked").

#include "state/job.h"

#include <QString>

class QProgressBar;
class QWidget;

namespace orvane::ui {

class Result_Bar {
  public:
    // Makes the bar ("ProgressBar1") on `parent`.
    explicit Result_Bar(QWidget* parent);

    QProgressBar* Widget() const { return Bar_; }
    void Set_Maximum(int value);
    void Set_Value(int value);

    // The last result goes: an empty bar without text.
    void Clear();
    // A chip operation starts (the last result gone): the bar says how to
    // stop it.
    void Begin();
    // The operation has ended: without a result the bar shows no text.
    void End();
    // The result of a chip operation or automatic run, by its verdict.
    void Show(const Chip_Outcome& outcome);
    // The last result shown ("Passed", "Failed", "Stopped", the reason a run
    // did nothing), empty while none is.
    QString Result() const;
    // The result shown is that of a run that found no board to work with
    // ("Not connected").
    bool Says_Not_Connected() const { return Not_Connected_; }

  private:
    QProgressBar* Bar_;
    bool Not_Connected_ = false;
};

} // namespace orvane::ui
