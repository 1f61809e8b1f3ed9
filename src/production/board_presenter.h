#pragma once
// What the logic says on one board of a production station, turned into what
// the station tells a person.

#include "production/station.h"
#include "state/memory_presenter.h"

#include <string>

namespace orvane::production {

// The presenter of one board: the values in memory, the logic's texts to the
// station (status texts only when asked for). The event pump, the clock and
// the wake-up stay for the front end to give.
class Board_Presenter : public Memory_Presenter {
  public:
    Board_Presenter(Station& station, std::string port, bool show_status);

    void Set_Activity_Status(const std::string& text) override;
    void Show_Message(const std::string& text) override;
    void Show_Alert(Alert_Kind kind) override;
    // Said even while the board is quiet: it comes once.
    void Show_Notice(const std::string& text, const std::string& brief) override;
    // The running step's progress goes to the station in whole per cent.
    void Set_Progress_Max(int value) override;
    void Set_Progress_Value(int value) override;

    // While set, nothing is said (the socket checks, opening the port).
    bool Quiet = false;
    std::string Last_Message;

  private:
    void Say_Progress();

    Station& Station_;
    const std::string Port_;
    const bool Show_Status_;
    int Said_Percent_ = -1;
};

} // namespace orvane::production
