#pragma once
// The programmer board and the chip in its socket, without any terminal: one
// command line in (without its carriage return), one reply line out. The
// program puts it on a pseudo-terminal (board_terminal.h); unit tests drive it
// directly. The commands and replies are those of base/board_commands.h; what
// is particular to the simulated board:
//
// - Hex digits are taken in either letter case; an empty, unknown or malformed
//   command (wrong length, not hex) is answered "?". Any select code "0101" +
//   2 hex + "000000" is taken.
// - "16HHHH" takes any address. Past the chip's top, reads give FF and writes
//   are dropped but answered "Ok" (the program carries a transfer one page past
//   its end; a real chip ignores addresses it lacks).
// - Writes only clear bits (the bytes are ANDed into the cells). Page-written
//   chips (page 32) latch the bytes and write the page when its last byte
//   arrives, so a transfer that stops mid-page loses that page; "16" and "10"
//   empty the latch.
// - Lock bits only get set until the next erase; while any is set, "11" writes
//   nothing and answers "Locked" (the counter still moves on).
// - "23" pads a 4-character signature with "FF"; "24" encodes the lock bits by
//   the chip's rule (Encode_Lock_Byte).
// - The empty socket reads FF everywhere (signature FFFFFF, lock byte FF) and
//   stores nothing, though it answers "Ok": a verify after programming fails.
// - Chips go in and out while the board runs (Insert), fresh from the factory:
//   all FF, no lock bits. One byte may refuse writes (Set_Bad_Byte), so a
//   verify of anything but FF fails there.
// - The board may be told to refuse a command (Refuse): it answers "?" and
//   does nothing, as a board does with a command it did not take.

#include "base/board_commands.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::sim {

// What "91" answers unless told otherwise.
inline constexpr std::string_view Simulated_Firmware = "V2.1.0 (simulated)";

// The chip name of the empty socket.
inline constexpr std::string_view Empty_Socket = "none";

struct Chip_Model {
    std::string Name;      // catalogue name, or "none" for the empty socket
    std::string Signature; // 6 characters
    int Top = 0;           // highest address; -1 for the empty socket
    int Page = 0;          // 0 or 32
    char Rule = 'B';       // 'A'..'D', or 'X' for the rule "boxes"
    bool Empty = false;
};

// Looks the chip up in the device catalogue ("none" gives the empty socket).
// False when the catalogue has no such name.
bool Chip_By_Name(std::string_view name, Chip_Model& chip);

// The lock byte a chip of `rule` reports for the lock bits (bit 0 = Lock Bit1,
// bit 1 = Lock Bit2, bit 2 = Lock Bit3), so that the program's decoding gives
// back the bits written:
//   rule A: bit 0 clear = Bit1, bit 1 clear = Bit2 (no Bit3)
//   rule B: bit 2 set = Bit1, bit 3 set = Bit2, bit 4 set = Bit3, the other bits 0
//   rule C: bit 2 clear = Bit1, bit 1 clear = Bit2, bit 0 clear = Bit3
//   rule D: bit 0 clear = Bit1, bit 1 clear = Bit2, bit 2 clear = Bit3
//   rule boxes (chips without a lock read-back): as rule D; the program ignores
//   the byte for these chips anyway.
// Unused bits read 1 for rules A, C, D and boxes.
int Encode_Lock_Byte(char rule, int lock_bits);

// The commands the board refuses: those whose first two characters are Code
// ("10", "28"; "01" for the select code), each one, only the Nth, or the Nth
// and every one after it (counted from 1 as they come).
struct Refusal {
    std::string Code; // upper case; empty: none refused
    long Nth = 1;
    bool Onward = true;
};
// "10" (every "10"), "28:6" (only the 6th "28"), "28:6+" (the 6th and after);
// false for anything else.
bool Parse_Refusal(std::string_view text, Refusal& refusal);

class Board_Model {
  public:
    explicit Board_Model(Chip_Model chip, std::string identity = std::string(board::Board_Name),
                         std::string firmware = std::string(Simulated_Firmware));

    // One command line without its carriage return; the reply without its
    // carriage return.
    std::string Handle(std::string_view command);

    // What is inside, for tests.
    const std::vector<std::uint8_t>& Flash() const { return Flash_; }
    int Lock_Bits() const { return Lock_Bits_; }
    int Address() const { return Address_; }
    const Chip_Model& Chip() const { return Chip_; }
    // Puts bytes straight into the flash (a chip that was programmed before).
    void Preload(int address, const std::vector<std::uint8_t>& bytes);
    // Takes the chip out and puts `chip` in ("none": the empty socket). The
    // board's address counter and page latch start over.
    void Insert(Chip_Model chip);
    // The byte at `address` no longer takes writes; -1 for none.
    void Set_Bad_Byte(int address) { Bad_Byte_ = address; }
    // What "28" answers for 8 bytes that are not blank.
    void Set_Not_Blank_Reply(std::string reply) { Not_Blank_ = std::move(reply); }
    // From now on the board refuses these commands (counted from now).
    void Refuse(Refusal refusal) {
        Refusal_ = std::move(refusal);
        Refusal_Seen_ = 0;
    }

  private:
    bool Refuses(std::string_view command);
    std::string Write_Group(std::string_view hex);
    std::string Read_Group();
    std::string Blank_Group();
    void Commit_Latch();
    void Clear_Latch();

    Chip_Model Chip_;
    std::string Identity_;
    std::string Firmware_;
    std::vector<std::uint8_t> Flash_;
    std::vector<std::uint8_t> Latch_; // one page of pending bytes (FF = untouched)
    int Latch_Page_ = -1;             // first address of the latched page, or -1
    int Address_ = 0;
    int Lock_Bits_ = 0;
    int Bad_Byte_ = -1;
    std::string Not_Blank_ = std::string(board::Not_Blank);
    Refusal Refusal_;
    long Refusal_Seen_ = 0; // commands of the refused code so far
};

} // namespace orvane::sim
