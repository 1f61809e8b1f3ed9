#pragma once
// The programmer board and the chip in its socket, without any terminal: one
// command line in (without its carriage return), one reply line out. The pty
// program in sim_main.cpp wraps it; unit tests drive it directly.
//
// Replies:
//   select code "0101" + 2 hex + "000000"      -> "Ok"
//   "03", "04", "07"                            -> "Ok"
//   "10"      erase: flash all FF, lock bits cleared, page latch emptied -> "Ok"
//   "16HHHH"  address counter = HHHH (the program only sends "160000"); the page
//             latch is emptied -> "Ok"
//   "11"+16 hex  write the next 8 bytes. Flash bits can only be cleared (the
//             bytes are ANDed into the cell). Page-written chips (page 32) latch
//             the bytes and write the whole page when its last byte arrives, so a
//             transfer that stops mid-page loses that page. -> "Ok"; "Locked"
//             while any lock bit is set (nothing is written, the counter still
//             moves on)
//   "22"      the next 8 bytes as 16 upper-case hex digits
//   "23"      the signature, always 6 characters (a 4-character catalogue
//             signature is followed by "FF")
//   "24"      the lock byte as 2 upper-case hex digits, encoded by the chip's
//             lock rule so that decoding gives back the bits written:
//               rule A: bit 0 clear = Lock Bit1, bit 1 clear = Lock Bit2 (no Bit3)
//               rule B: bit 2 set = Bit1, bit 3 set = Bit2, bit 4 set = Bit3, the
//                       other bits 0
//               rule C: bit 2 clear = Bit1, bit 1 clear = Bit2, bit 0 clear = Bit3
//               rule D: bit 0 clear = Bit1, bit 1 clear = Bit2, bit 2 clear = Bit3
//               rule boxes (chips without a lock read-back): encoded as rule D;
//                       the program ignores the byte for these chips anyway.
//             Unused bits read 1 for rules A, C, D and boxes.
//   "1401", "1403", "1407"  set lock level 1 (Bit1), 2 (Bit1+2), 3 (Bit1+2+3);
//             bits only ever get set until the next erase -> "Ok"
//   "28"      "Ok" when the next 8 bytes are all FF, else "Not blank"
//   "90"      the identity, "KOV-ISP V2" unless configured otherwise
//   "91"      the firmware text, "V2.1.0 (simulated)"
//   anything else (an empty line, an unknown command, a known command of the
//   wrong length or with a character that is not a hex digit) -> "?"
//
// Hex digits of commands are accepted in either letter case. Each "11", "22" and
// "28" moves the address counter 8 bytes on. Past the chip's top address reads
// give FF and writes are dropped but still answered "Ok" (the program carries a
// transfer one page past its end, and a real chip ignores addresses it lacks).
//
// The empty socket (no chip): the signature reads FFFFFF, every byte reads FF,
// the lock byte reads FF; writes and lock writes are answered "Ok" and store
// nothing, so a verify after programming fails as it would with no chip.
//
// The socket can be emptied and filled while the board runs (Insert): a chip
// put in is fresh from the factory (all FF, no lock bits). A chip may have one
// bad byte (Set_Bad_Byte) that keeps its erased value FF whatever is written,
// so a verify of any other value there fails at that address.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::sim {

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
// bit 1 = Lock Bit2, bit 2 = Lock Bit3).
int Encode_Lock_Byte(char rule, int lock_bits);

class Board_Model {
  public:
    explicit Board_Model(Chip_Model chip, std::string identity = "KOV-ISP V2",
                         std::string firmware = "V2.1.0 (simulated)");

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

  private:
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
};

} // namespace orvane::sim
