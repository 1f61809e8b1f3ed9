/*
 * Plays the programmer board: Handle takes one command line, sorts it by its first two characters
 * and answers with a reply string. Flash_, Latch_, Address_ and Lock_Bits_ carry the state from
 * one command to the next, so a transfer can set the address once and let each group move it on by
 * eight bytes. Page-written chips collect bytes in Latch_ until Commit_Latch puts them into
 * Flash_. Insert starts the chip's state afresh, while a refusal set through Refuse outlives a
 * change of chip.
 */
#include "board_model.h"

#include "base/catalogue.h"

#include <algorithm>

namespace orvane::sim {

namespace {

// Bytes handled by one write, read or blank-check command, so a write carries 16 hex digits.
constexpr int Group = 8;

// The -1 for a non-digit would spoil any sum, so text is checked with All_Hex before its digits
// are added up.
int Hex_Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An empty text passes, so callers check the length themselves.
bool All_Hex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return Hex_Digit(c) >= 0; });
}

// Uses the low eight bits, high digit first: 0xA5 appends "A5".
void Append_Hex(std::string& out, int value) {
    static const char Digits[] = "0123456789ABCDEF";
    out += Digits[(value >> 4) & 0xF];
    out += Digits[value & 0xF];
}

std::string Reply(std::string_view reply) {
    return std::string(reply);
}

// A family select code: "0101", the family's two hex digits, "000000".
constexpr std::string_view Select_Head = "0101";
constexpr std::string_view Select_Tail = "000000";
constexpr std::size_t Select_Length = 12;

// The two family digits in the middle are not looked at; Handle has already refused anything that
// isn't hex.
bool Is_Select_Code(std::string_view command) {
    return command.size() == Select_Length && command.starts_with(Select_Head) &&
           command.ends_with(Select_Tail);
}

// The lock bits a lock command sets (Bit1 = 1, Bit2 = 2, Bit3 = 4); 0 for
// no lock level.
int Lock_Level_Bits(std::string_view command) {
    // Each level includes the ones below it, so level 2 sets Bit1 and Bit2.
    if (command == board::Lock_Level_1) return 0b001;
    if (command == board::Lock_Level_2) return 0b011;
    if (command == board::Lock_Level_3) return 0b111;
    return 0;
}

} // namespace

// Fills a local Refusal and hands it over at the end, so a false return leaves the caller's
// untouched. "28:6+" splits into code "28" and "6+", giving Nth 6 and Onward true; a bare "10"
// keeps the defaults, which refuse every one.
bool Parse_Refusal(std::string_view text, Refusal& refusal) {
    Refusal parsed;
    const std::size_t colon = text.find(':');
    const std::string_view code = text.substr(0, colon);
    if (code.size() != 2 || !All_Hex(code)) return false;
    for (char c : code)
        parsed.Code += static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    if (colon != std::string_view::npos) {
        std::string_view nth = text.substr(colon + 1);
        parsed.Onward = !nth.empty() && nth.back() == '+';
        if (parsed.Onward) nth.remove_suffix(1);
        // Nine digits at most keep the number within even a 32-bit long.
        if (nth.empty() || nth.size() > 9 ||
            !std::all_of(nth.begin(), nth.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        parsed.Nth = 0;
        for (char c : nth)
            parsed.Nth = parsed.Nth * 10 + (c - '0');
        if (parsed.Nth < 1) return false;
    }
    refusal = std::move(parsed);
    return true;
}

bool Chip_By_Name(std::string_view name, Chip_Model& chip) {
    if (name == Empty_Socket) {
        chip = Chip_Model{std::string(Empty_Socket), "FFFFFF", -1, 0, 'B', true};
        return true;
    }
    const Device_Record* record = Find_Device(name);
    if (record == nullptr) return false;
    chip.Name = std::string(record->Name);
    chip.Signature = std::string(record->Signature);
    // A shorter signature is filled up to six characters: "1E51" becomes "1E51FF".
    while (chip.Signature.size() < 6)
        chip.Signature += 'F';
    chip.Top = record->Top;
    chip.Page = record->Page;
    switch (record->Rule) {
    case Lock_Rule::A:
        chip.Rule = 'A';
        break;
    case Lock_Rule::B:
        chip.Rule = 'B';
        break;
    case Lock_Rule::C:
        chip.Rule = 'C';
        break;
    case Lock_Rule::D:
        chip.Rule = 'D';
        break;
    case Lock_Rule::Boxes:
        chip.Rule = 'X';
        break;
    }
    // Needed because the caller's chip may have held the empty socket before.
    chip.Empty = false;
    return true;
}

// Rule B builds its value up from 0, the others clear bits in FF. For Bit1 and Bit2 set (0b011), A
// gives FC, B gives 0C, C gives F9 and D gives FC.
int Encode_Lock_Byte(char rule, int lock_bits) {
    const bool b1 = (lock_bits & 1) != 0;
    const bool b2 = (lock_bits & 2) != 0;
    const bool b3 = (lock_bits & 4) != 0;
    int value = 0xFF;
    switch (rule) {
    case 'A':
        if (b1) value &= ~0x01;
        if (b2) value &= ~0x02;
        break;
    case 'B':
        value = (b1 ? 0x04 : 0) | (b2 ? 0x08 : 0) | (b3 ? 0x10 : 0);
        break;
    case 'C':
        if (b1) value &= ~0x04;
        if (b2) value &= ~0x02;
        if (b3) value &= ~0x01;
        break;
    default: // 'D' and the chips without a lock read-back
        if (b1) value &= ~0x01;
        if (b2) value &= ~0x02;
        if (b3) value &= ~0x04;
        break;
    }
    return value;
}

Board_Model::Board_Model(Chip_Model chip, std::string identity, std::string firmware)
    : Identity_(std::move(identity)), Firmware_(std::move(firmware)) {
    Insert(std::move(chip));
}

// Also forgets the bad byte, so Set_Bad_Byte has to come after an insert, as it does in
// sim_main.cpp after the constructor.
void Board_Model::Insert(Chip_Model chip) {
    Chip_ = std::move(chip);
    Flash_.clear();
    Latch_.clear();
    // The empty socket leaves Flash_ without cells; the bounds checks elsewhere then make it read
    // FF and drop writes.
    if (!Chip_.Empty && Chip_.Top >= 0)
        Flash_.assign(static_cast<std::size_t>(Chip_.Top) + 1, 0xFF);
    if (Chip_.Page > 0) Latch_.assign(static_cast<std::size_t>(Chip_.Page), 0xFF);
    Latch_Page_ = -1;
    Address_ = 0;
    Lock_Bits_ = 0;
    Bad_Byte_ = -1;
}

// Overwrites cells outright, ignoring lock bits, bad byte and the AND rule of a write; bytes past
// the top are dropped.
void Board_Model::Preload(int address, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t at = static_cast<std::size_t>(address) + i;
        if (at < Flash_.size()) Flash_[at] = bytes[i];
    }
}

void Board_Model::Clear_Latch() {
    std::fill(Latch_.begin(), Latch_.end(), std::uint8_t{0xFF});
    Latch_Page_ = -1;
}

void Board_Model::Commit_Latch() {
    for (std::size_t i = 0; i < Latch_.size(); ++i) {
        const std::size_t at = static_cast<std::size_t>(Latch_Page_) + i;
        // An untouched latch byte is FF and keeps its cell as it was; 3C written over F0 leaves
        // 30.
        if (at < Flash_.size() && static_cast<int>(at) != Bad_Byte_) Flash_[at] &= Latch_[i];
    }
    Clear_Latch();
}

// Expects exactly 16 hex digits, which Handle has checked.
std::string Board_Model::Write_Group(std::string_view hex) {
    const int start = Address_;
    // Moves on before any early return, so a locked or dropped write still advances the address.
    Address_ += Group;
    if (Lock_Bits_ != 0) return Reply(board::Locked);
    if (Chip_.Empty || start < 0 || start > Chip_.Top) return Reply(board::Ok);
    std::uint8_t bytes[Group];
    for (int i = 0; i < Group; ++i)
        bytes[i] =
            static_cast<std::uint8_t>(Hex_Digit(hex[2 * i]) * 16 + Hex_Digit(hex[2 * i + 1]));
    if (Chip_.Page <= 0) {
        for (int i = 0; i < Group; ++i) {
            const std::size_t at = static_cast<std::size_t>(start + i);
            if (at < Flash_.size() && start + i != Bad_Byte_) Flash_[at] &= bytes[i];
        }
        return Reply(board::Ok);
    }
    // With a page of 32, address 40 belongs to the page at 32 and its bytes go to latch places 8
    // to 15; the group at 56 reaches 64 and commits the page.
    const int page_start = start - start % Chip_.Page;
    if (Latch_Page_ != page_start) Clear_Latch(); // a page left unfinished is lost
    Latch_Page_ = page_start;
    for (int i = 0; i < Group; ++i)
        Latch_[static_cast<std::size_t>(start - page_start + i)] &= bytes[i];
    if (start + Group >= page_start + Chip_.Page) Commit_Latch();
    return Reply(board::Ok);
}

// Reads Flash_ alone, so bytes still waiting in the latch don't show.
std::string Board_Model::Read_Group() {
    std::string reply;
    for (int i = 0; i < Group; ++i) {
        const std::size_t at = static_cast<std::size_t>(Address_ + i);
        Append_Hex(reply, at < Flash_.size() ? Flash_[at] : 0xFF);
    }
    Address_ += Group;
    return reply;
}

std::string Board_Model::Blank_Group() {
    bool blank = true;
    for (int i = 0; i < Group; ++i) {
        const std::size_t at = static_cast<std::size_t>(Address_ + i);
        // Cells past the top count as blank, so an empty socket passes.
        if (at < Flash_.size() && Flash_[at] != 0xFF) blank = false;
    }
    Address_ += Group;
    return Reply(blank ? board::Ok : std::string_view(Not_Blank_));
}

// Comparing digit values makes "2a" match a refusal of "2A". Each match is counted, refused or
// not: with Nth 6 the first five pass, and Onward decides whether the seventh is refused too.
bool Board_Model::Refuses(std::string_view command) {
    if (Refusal_.Code.empty() || command.size() < 2) return false;
    for (std::size_t i = 0; i < 2; ++i)
        if (Hex_Digit(command[i]) != Hex_Digit(Refusal_.Code[i])) return false;
    ++Refusal_Seen_;
    return Refusal_.Onward ? Refusal_Seen_ >= Refusal_.Nth : Refusal_Seen_ == Refusal_.Nth;
}

std::string Board_Model::Handle(std::string_view command) {
    // Refuses comes last, so lines that are too short or not hex don't add to its count.
    if (command.size() < 2 || !All_Hex(command) || Refuses(command)) return Reply(board::Refused);
    const std::string_view code = command.substr(0, 2);
    const std::string_view rest = command.substr(2);

    if (Is_Select_Code(command)) return Reply(board::Ok);
    if (code == board::Write_Group) {
        if (rest.size() != 2 * Group) return Reply(board::Refused);
        return Write_Group(rest);
    }
    if (code == board::Set_Address) {
        if (rest.size() != 4) return Reply(board::Refused);
        int address = 0;
        for (char c : rest)
            address = address * 16 + Hex_Digit(c);
        Address_ = address;
        // Setting the address drops a half-filled page, even when the new address lies in that
        // same page.
        Clear_Latch();
        return Reply(board::Ok);
    }
    if (code == board::Lock) {
        const int bits = Lock_Level_Bits(command);
        if (bits == 0) return Reply(board::Refused);
        // ORing means a lower level can't undo a higher one. The empty socket stays unlocked, so
        // its writes go on being answered as done.
        if (!Chip_.Empty) Lock_Bits_ |= bits;
        return Reply(board::Ok);
    }
    // Commands that carry digits after their code must be handled above; those below are refused
    // with any.
    if (!rest.empty()) return Reply(board::Refused);
    if (code == board::Start || code == board::End || code == board::Success)
        return Reply(board::Ok);
    if (code == board::Erase) {
        std::fill(Flash_.begin(), Flash_.end(), std::uint8_t{0xFF});
        Lock_Bits_ = 0;
        Clear_Latch();
        return Reply(board::Ok);
    }
    if (code == board::Read_Group) return Read_Group();
    if (code == board::Signature) return Chip_.Signature;
    if (code == board::Lock_Byte) {
        std::string reply;
        Append_Hex(reply, Chip_.Empty ? 0xFF : Encode_Lock_Byte(Chip_.Rule, Lock_Bits_));
        return reply;
    }
    if (code == board::Blank_Group) return Blank_Group();
    if (code == board::Identity) return Identity_;
    if (code == board::Firmware) return Firmware_;
    return Reply(board::Refused);
}

} // namespace orvane::sim
