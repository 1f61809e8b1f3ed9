#pragma once
// Where a production station plugs into the rest of the program: the source
// of its serial numbers, the sink of its unit records, and the listener that
// shows a person what the boards are doing. The command line implements them
// with the state file beside the log, the CSV log and its printing; the tests
// with fakes.

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::production {

// How a unit ended. A unit that passes uses up its serial number. Any other
// hands it back only when its chip is known not to hold it (the unit ended
// before its program step, or its verify found the chip differs); else the
// number may be in the chip and is spent: never handed out again, nor taken as
// passed. A unit whose board went away under it (the cable pulled, the board
// silent) is lost: not a failed chip, and not in the yield. The number of a
// unit a crashed run left behind (aborted) is never handed out again either.
enum class Unit_Result { Pass, Fail, Stopped, Aborted, Lost };
// "PASS", "FAIL", "STOPPED", "ABORTED", "LOST": as the log and the output
// write it.
const char* Result_Text(Unit_Result result);

// What became of a unit's serial number.
enum class Serial_Fate {
    None,        // the unit had none
    Used,        // the unit passed with it
    Handed_Back, // the chip is known not to hold it: a later unit gets it
    Spent,       // the chip may hold it: never handed out again
};

struct Unit_Record {
    std::string Time;      // ISO 8601 with the offset from UTC
    std::string Port;      // the port as given
    long Unit = 0;         // numbered through the whole log
    std::string Serial;    // the number, in decimal; empty without serial numbers
    std::string Signature; // what the chip answered
    // The chip's CRC-32 over the image's range, as its read-back found it
    // ("B8A894EE over 0000-01A6": 0000 to the image's last data address);
    // empty when the chip was not read back whole.
    std::string Crc32;
    std::string Steps; // the steps run, in order ("erase,blank,program,verify")
    Unit_Result Result = Unit_Result::Fail;
    double Seconds = 0;
    std::string Fail_Address; // "0x0123", or empty
    std::string Status;       // the last status text ("Verify Fail!!!.")
    // Not in the log itself: what the station did with the unit.
    Serial_Fate Fate = Serial_Fate::None;
    // Why the record could not be kept (the log or the store failed); empty
    // once it is. A unit not recorded is in none of the counts.
    std::string Not_Recorded;
};

// A number that was in a unit when a run ended in the middle of it.
struct Aborted_Unit {
    std::uint64_t Number = 0;
    std::string Port;
    bool operator==(const Aborted_Unit&) const = default;
};

// Hands out serial numbers so that none is ever in two chips. Every call
// answers false with a reason when its change could not be kept; then nothing
// changed. The station calls it one call at a time, under the lock of its
// records.
class Serial_Source {
  public:
    virtual ~Serial_Source() = default;
    // At the start of a run: the numbers a run that ended in the middle of a
    // unit left there. They are taken out for good and never handed out.
    virtual bool Aborted_On_Start(std::vector<Aborted_Unit>& units, std::string& error) = 0;
    // The number for the next unit on `port`, kept as "in a unit" before the
    // chip is programmed with it.
    virtual bool Take(const std::string& port, std::uint64_t& number, std::string& error) = 0;
    // The unit passed: its number is used up.
    virtual bool Passed(std::uint64_t number, std::string& error) = 0;
    // The unit did not pass and its chip is known not to hold the number: it
    // goes to a later unit.
    virtual bool Hand_Back(std::uint64_t number, std::string& error) = 0;
    // The unit did not pass, and the number may be in its chip (the program
    // step began): it is never handed out again; but no unit passed with it.
    virtual bool Spent(std::uint64_t number, std::string& error) = 0;
    // Whether a unit passed with `number` beyond what this run knows (on
    // another station sharing the numbers); false when it can't tell.
    virtual bool Passed_Elsewhere(std::uint64_t number) {
        (void)number;
        return false;
    }
};

// Keeps the record of each unit as it ends (the unit log). False with a
// reason when it could not; the station then stops. A sink that several
// stations share numbers the units itself: it sets the record's Unit.
class Unit_Sink {
  public:
    virtual ~Unit_Sink() = default;
    virtual bool Keep(Unit_Record& record, std::string& error) = 0;
};

// What a board's socket holds while the board waits for the chip.
enum class Socket_Holds {
    Nothing,    // an empty socket (the signature reads all FF)
    Other_Chip, // a chip with another signature
    No_Answer,  // the board gave no signature
};

// What the station tells a person. The station calls it one call at a time, in
// the order things happened, from any board's thread, and under none of its
// locks: a call may ask the station (its counts, whether it is finished) or
// tell it something, which is heard once the running call has returned.
class Station_Listener {
  public:
    virtual ~Station_Listener() = default;
    // The board on `port` answered and the station starts on it.
    virtual void Board_Ready(const std::string& port) = 0;
    // The board waits for a `chip`; said once for each change of what the
    // socket holds (`signature`: what another chip answered).
    virtual void Waiting_For_Chip(const std::string& port, const std::string& chip,
                                  Socket_Holds holds, const std::string& signature) = 0;
    // The board has its chip but starts no unit: as many units as the count
    // asks for have passed or are under way on the other boards. Said once
    // for each wait.
    virtual void Waiting_For_Count(const std::string& port) { (void)port; }
    // A unit starts on the chip in the socket, which answered `signature`.
    virtual void Unit_Started(const std::string& port, const std::string& signature) {
        (void)port, (void)signature;
    }
    // A step of the unit starts ("program").
    virtual void Step_Started(const std::string& port, const std::string& step) {
        (void)port, (void)step;
    }
    // How far the running step is, in per cent; said when it changes.
    virtual void Step_Progress(const std::string& port, int percent) { (void)port, (void)percent; }
    // A unit ended: its record was kept, or, with Not_Recorded, could not be
    // (a number a crashed run left in a unit comes here too, as an aborted
    // unit at the start).
    virtual void Unit_Finished(const Unit_Record& record) = 0;
    // The board on `port` is gone or never answered; it does no more.
    virtual void Board_Lost(const std::string& port, const std::string& text) = 0;
    // A status text or message of the logic on a board.
    virtual void Board_Text(const std::string& port, const std::string& text) = 0;
    // A line of wire traffic on a board ("-> 22", "<- Ok").
    virtual void Trace(const std::string& port, const std::string& line) = 0;
    // What a person must know of the run itself: the serial numbers or the
    // log failed (the station stops), or a number a crashed run left in a
    // unit is retired.
    virtual void Notice(const std::string& text) = 0;
};

} // namespace orvane::production
