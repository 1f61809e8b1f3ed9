#pragma once
// One board of a production station, unit after unit: wait for the chip, run
// the steps on it, report the unit, wait until the chip is taken out. It runs
// on the logic alone (an App, its presenter's event pump and clock), so a
// front end runs it on a thread of its own per board, and a test on a
// scripted port and a driven clock.

#include "production/board_presenter.h"
#include "production/plan.h"
#include "production/station.h"
#include "state/app_state.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::production {

class Board_Loop {
  public:
    // The socket is asked for its chip this often.
    static constexpr int Poll_Ms = 500;
    // A chip that ended its unit is taken as gone only once this many polls
    // in a row have found the socket empty (a bouncing contact or a lost
    // reply is not a removal); and one seen in its place as another chip
    // only once this many looks in a row have found another chip.
    static constexpr int Removal_Polls = 3;

    // `app` talks to the board through its board driver (App::Link, which it
    // must have); its presenter is `ui`. The board is on COM slot `slot`,
    // called `name` in what is said and logged.
    Board_Loop(App& app, Board_Presenter& ui, Station& station, const Plan& plan, std::string name,
               int slot);

    // Opens the board (as choosing its COM item), then runs unit after unit
    // until the station is finished or the board is lost.
    void Run();

  private:
    // What one signature check found: the job's chip, an empty socket (all
    // FF), something else (another chip, a garbled reply or none), the
    // station finished, the port closed.
    enum class Socket { Chip, Empty, Other, Ended, Lost };
    // What a chip holds where this job's image starts and in the serial
    // number's field.
    enum class Holds {
        Blank,    // FF there
        Passed,   // this image, with the number of a unit that passed
        Unpassed, // this image, with a number no unit passed with (or none)
        Image,    // this image (no serial numbers)
        Other,    // something else
        Unread,   // the board gave no data
        Lost,     // the port closed
    };
    struct Look {
        Holds What = Holds::Unread;
        std::optional<std::uint64_t> Serial; // the number the field holds
    };
    // The chip a unit ended on, while it is waited out.
    struct Done_Chip {
        bool Passed = false;
        std::optional<long> Unit; // its unit in this run; none for a chip it found passed
        std::optional<std::uint64_t> Serial;
        bool Said = false; // the person was told already that it is still in
    };
    // How a unit ended.
    struct Unit_End {
        bool Lost = false;
        Done_Chip Chip;
    };
    // What the steps of one unit did.
    struct Unit_Run {
        Cell_Buffer Image; // the plan's, with the unit's serial number once taken
        int End = 0;       // the image's end, with the serial number's field
        std::string Steps, Fail_Address;
        Op_Result Result = Op_Result::Ok;
        Fail_Reason Why = Fail_Reason::None; // of the step it ended on
        std::string Stopped;                 // why the unit ended before its last step
        std::optional<std::uint64_t> Serial;
        bool Programmed = false; // the program step began: the chip may hold the image
        bool Read_Back = false;  // a verify step found the chip holding the unit's image
        bool Differs = false;    // a verify step found the chip differing from the image
    };

    bool Open_Board();
    bool Port_Lost() const;
    // Waits until `ms` after `since`, or until the station is finished.
    void Pause_Until(std::int64_t since, int ms);
    // One signature check, as the ID button; what it read goes to `id`.
    Socket Check_Socket(std::string& id);
    // Polls until the socket holds the job's chip (or the board is lost, or
    // the station finished); `said` is set when it told the station what the
    // socket held meanwhile.
    Socket Wait_For_Chip(std::string& signature, bool& said);
    bool In_Serial_Field(int address) const;
    void Find_First_Group();
    // Whether reading the chip can tell this job's image from another chip:
    // the image has data, or the units get serial numbers.
    bool Can_Look() const;
    // Reads the chip where this job's image starts and in the serial number's
    // field, as an operation of its own.
    Look Look_At_Chip();
    // Waits until the chip is taken out: the socket found empty at
    // Removal_Polls checks in a row. Anything else in between (no reply, a
    // garbled one, another signature) proves nothing and starts the count
    // again; the chip answering again is the same chip, and is said to be.
    // After a unit passed, a chip that no longer holds the image with a
    // number that passed (a fresh chip put in between two checks) ends the
    // wait too, once Removal_Polls looks in a row have found it so.
    void Wait_For_Removal(Done_Chip chip);
    // "still the chip that passed as unit 12: take it out", once for each unit.
    void Say_Still(Done_Chip& chip);
    void Say_Passed(std::uint64_t serial);
    // Whether the chip that came is to be programmed. With serial numbers, or
    // after a unit passed on this board, the chip is read first: one that
    // holds the image with a number that passed, or (without numbers) the
    // image just after this board's unit passed, is not, nor one that could
    // not be read. When not, its claim is given back, and a chip that passed
    // is waited out here.
    bool To_Be_Programmed();
    void Run_Steps(Unit_Run& unit);
    Unit_End Run_Unit(const std::string& signature);

    App& App_;
    Board_Presenter& Ui_;
    Station& Station_;
    const Plan& Plan_;
    const std::string Name_;
    const int Slot_;
    Chip_Job Job_;
    // The first group of 8 bytes where the image has data outside the serial
    // number's field; -1 when it has none.
    int First_Group_ = -1;
    // The unit of this board that passed last, while no other unit has ended
    // on it since: without serial numbers, a chip holding the image is taken
    // for its chip.
    std::optional<long> Last_Passed_;
    bool Unread_Said_ = false; // that the chip in the socket could not be read
    // The unit whose chip the person was told is still in the socket.
    std::optional<long> Still_Said_;
};

} // namespace orvane::production
