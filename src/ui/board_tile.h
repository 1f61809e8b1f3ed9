#pragma once
// One board of a production run as a person at the bench sees it from a
// metre away: its port, what it is doing in large text on the colour of the
// main window's result bar, and a line of detail.

#include <QFrame>
#include <QString>

class QLabel;
class QProgressBar;

namespace orvane::ui {

// The colours of a result, as the main window's bar shows them.
inline constexpr const char* Pass_Colour = "#2e8b3a";
inline constexpr const char* Fail_Colour = "#c0392b";
inline constexpr const char* Stop_Colour = "#c07800";
inline constexpr const char* Idle_Colour = "#9a9a9a";
// Written, and nothing read back: the chip was touched, and is not known good.
inline constexpr const char* Unverified_Colour = "#4f6d8a";

class Board_Tile : public QFrame {
    Q_OBJECT
  public:
    enum class State {
        Not_Ready,   // something to mend before Start (amber)
        Ready,       // Start may be pressed
        Connecting,  // the port opens, the board is asked who it is
        Waiting,     // for a chip (the socket is empty)
        Wrong_Chip,  // another chip, or none answers (amber)
        Programming, // a unit runs: its step and progress
        Passed,      // green, with the serial number
        Failed,      // red, with the step and the address
        Stopped,     // amber: the unit ended on a stop
        Lost,        // red: the board is gone or never answered
        Done,        // the run ended on this board
    };

    Board_Tile(const QString& port, const QString& device, QWidget* parent = nullptr);

    const QString& Port() const { return Port_; }
    State Current() const { return State_; }
    // The state and its large text; `detail` goes under it.
    void Show(State state, const QString& text, const QString& detail = {});
    void Set_Progress(int percent);
    // A smaller line for what the board said ("the chip in the socket already
    // passed as 1000; take it out") and the last unit's result. With
    // `handed_back`, the serial number the unit gave back, it ends "(serial
    // 1000 not used)" until another unit has that number (Number_Used).
    void Set_Note(const QString& text, const QString& handed_back = {});
    const QString& Handed_Back() const { return Handed_Back_; }
    void Number_Used();
    QString State_Text() const;
    QString Detail_Text() const;
    QString Note_Text() const;

  private:
    QString Port_;
    QString Note_Text_, Handed_Back_;
    State State_ = State::Ready;
    QLabel* State_Label_;
    QLabel* Detail_;
    QLabel* Note_;
    QProgressBar* Progress_;
};

} // namespace orvane::ui
