#pragma once
// Serial numbers for production runs: where a number goes in the image and in
// which form, the bytes it becomes, and the pool that hands numbers out so that
// none is ever given to two chips. Plain functions over plain values.

#include "base/code_buffer.h"
#include "production/interfaces.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::production {

enum class Serial_Format { Big_Endian, Little_Endian, Bcd, Ascii };

// --serial ADDR:LEN:START[:STEP][:FORMAT]
struct Serial_Field {
    int Address = 0; // first byte in the image
    int Length = 0;  // bytes
    std::uint64_t Start = 0;
    std::uint64_t Step = 1;
    Serial_Format Format = Serial_Format::Big_Endian;
    bool operator==(const Serial_Field&) const = default;
};

// ADDR is hex ("1FF0" or "0x1FF0"); LEN, START and STEP are decimal (or hex
// with 0x); FORMAT is be, le, bcd or ascii (default be). False with a reason
// for anything else.
bool Parse_Serial_Field(std::string_view text, Serial_Field& field, std::string& error);
// The field written back in one canonical form ("0x1FF0:4:1000:1:be").
std::string Format_Serial_Field(const Serial_Field& field);

// The largest number that fits the field.
std::uint64_t Largest_Serial(const Serial_Field& field);
// The bytes of a number in the field's form, in address order; false when the
// number does not fit the field.
bool Encode_Serial(const Serial_Field& field, std::uint64_t number,
                   std::vector<std::uint8_t>& bytes);
// The number the field's bytes (in address order) hold; false when they hold
// none in the field's form (a BCD digit over 9, a character that is no digit).
bool Decode_Serial(const Serial_Field& field, const std::vector<std::uint8_t>& bytes,
                   std::uint64_t& number);
// Writes the number into the image as upper-case hex cells.
bool Patch_Serial(Cell_Buffer& cells, const Serial_Field& field, std::uint64_t number);

// The addresses among [first, first + count) that a data record of the HEX
// text fills, its records read as the image reader reads them. Empty with why
// in `error` when the text is no sound HEX file.
std::vector<int> Hex_Data_At(std::string_view hex_text, int first, int count, std::string& error);

// What the state file beside the unit log keeps: the field the numbers belong
// to, the lowest number never handed out, numbers handed back by failed units,
// and numbers handed to units that have not ended (with their port).
struct Serial_State {
    std::string Field;
    std::uint64_t Next = 0;
    std::vector<std::uint64_t> Free;
    using Pending_Unit = Aborted_Unit;
    std::vector<Pending_Unit> Pending;
    bool operator==(const Serial_State&) const = default;
};
std::string Format_Serial_State(const Serial_State& state);
// Whether the text opens as a state file of this program (whatever follows).
bool Is_Serial_State_Text(std::string_view text);
// False with a reason when the text is not a state file of this program.
// With `fits`, a number the field can't hold (a free, pending or next one
// past its largest) is refused too, with its line: a chip would get another
// number than the one its unit is logged with.
bool Parse_Serial_State(std::string_view text, Serial_State& state, std::string& error,
                        const Serial_Field* fits = nullptr);

// Hands out numbers. Every change is stored (through `store`) before it takes
// effect, so that whatever happens next, a number that may be in a chip is
// never handed out again: a number is marked as in a unit before that unit
// programs it; a failed unit hands it back; a run that ends in the middle of a
// unit (a crash, a power cut) leaves it marked, and the next run retires it.
class Serial_Pool {
  public:
    using Store = std::function<bool(const Serial_State&, std::string& error)>;
    // `used`: numbers the station knows to be in a chip (its log's passed
    // units, say); whatever the state says, none of them is handed out.
    Serial_Pool(Serial_Field field, Serial_State state, Store store,
                std::vector<std::uint64_t> used = {});

    // The numbers a run that ended in the middle of a unit left marked; they
    // are dropped from the state (and stored) and never handed out again.
    std::vector<Serial_State::Pending_Unit> Retire_Pending(std::string& error, bool& ok);
    // The next number for a unit on `port`: the lowest handed back, else the
    // next new one. False with a reason when the numbers are used up, when the
    // number is one known to be in a chip or does not fit the field (a state
    // that says otherwise is wrong), or when the state can't be stored; then
    // nothing changed.
    bool Take(const std::string& port, std::uint64_t& number, std::string& error);
    // The unit passed: its number is used for good.
    bool Passed(std::uint64_t number, std::string& error);
    // The unit failed: its number goes back for the next unit.
    bool Failed(std::uint64_t number, std::string& error);
    // The unit was lost once its number may have gone in: the number is
    // never handed out again.
    bool Spent(std::uint64_t number, std::string& error);

    const Serial_State& State() const { return State_; }

  private:
    bool Commit(Serial_State next, std::string& error);
    void Mark_Used(std::uint64_t number);

    Serial_Field Field_;
    Serial_State State_;
    Store Store_;
    std::vector<std::uint64_t> Used_; // sorted
};

} // namespace orvane::production
