#pragma once
// What the programmer board speaks: one command line out (two hex digits, some
// with data after them, ended by a carriage return), one reply line back. The
// program and the board simulator both take the commands and replies from here.
//
//   select code (the catalogue's, "0101" + 2 hex + "000000")  -> "Ok"
//   "03"  start a chip operation                               -> "Ok"
//   "04"  end a chip operation (every one ends with it)        -> "Ok"
//   "07"  the operation succeeded                              -> "Ok"
//   "10"  erase the chip                                       -> "Ok"
//   "11" + 16 hex  write the next 8 bytes                      -> "Ok" ("Locked")
//   "1401", "1403", "1407"  lock level 1, 2, 3                 -> "Ok"
//   "16HHHH"  the address counter (the program sends "160000") -> "Ok"
//   "22"  read the next 8 bytes                                -> 16 hex digits
//   "23"  the chip's signature                                 -> 6 characters
//   "24"  the lock byte                                        -> 2 hex digits
//   "28"  blank-check the next 8 bytes                         -> "Ok" when blank;
//         any other answer ("Not blank" from the simulator): they are not
//   "90"  who are you                                          -> "KOV-ISP V2"
//   "91"  the firmware version                                 -> its text
//   anything the board did not take                            -> "?"
//
// Any other reply to a command is no answer of the board's (a garbled line, or
// a board that refused the command): Allowed_Reply says which are.

#include <array>
#include <string>
#include <string_view>

namespace orvane::board {

// Commands, without the carriage return.
inline constexpr std::string_view Start = "03";
inline constexpr std::string_view End = "04";
inline constexpr std::string_view Success = "07";
inline constexpr std::string_view Erase = "10";
inline constexpr std::string_view Write_Group = "11"; // + 16 hex digits
inline constexpr std::string_view Lock = "14";        // + the level's two digits
inline constexpr std::string_view Lock_Level_1 = "1401";
inline constexpr std::string_view Lock_Level_2 = "1403";
inline constexpr std::string_view Lock_Level_3 = "1407";
inline constexpr std::string_view Set_Address = "16"; // + 4 hex digits
inline constexpr std::string_view Address_Zero = "160000";
inline constexpr std::string_view Read_Group = "22";
inline constexpr std::string_view Signature = "23";
inline constexpr std::string_view Lock_Byte = "24";
inline constexpr std::string_view Blank_Group = "28";
inline constexpr std::string_view Identity = "90";
inline constexpr std::string_view Firmware = "91";

// Replies.
inline constexpr std::string_view Ok = "Ok";
inline constexpr std::string_view Not_Blank = "Not blank";
inline constexpr std::string_view Locked = "Locked";
inline constexpr std::string_view Refused = "?";
inline constexpr std::string_view Board_Name = "KOV-ISP V2"; // the answer to "90"

// The end of every command line.
inline constexpr char End_Of_Line = '\r';

// A command line as it goes out: the command and its carriage return.
inline std::string Line(std::string_view command) {
    std::string line(command);
    line += End_Of_Line;
    return line;
}

// The replies the board gives to a command, as the table above lists them.
enum class Reply_Form {
    Just_Ok,      // "Ok"
    Ok_Or_Locked, // "Ok", or "Locked" from a locked chip
    // "Ok" when the bytes are blank; any other line but "?" (and an empty one)
    // is the board's word that they are not: only "Ok" is known for blank.
    Ok_Or_Not_Blank,
    Eight_Bytes,    // 16 hex digits: the next 8 bytes
    Six_Characters, // the signature (an empty socket answers too: "FFFFFF")
    One_Byte,       // 2 hex digits: the lock byte
    // Not checked on the way in: "90" (whoever asks for the identity compares
    // it) and "91" (free text).
    Any_Text,
};

struct Command_Reply {
    std::string_view Code; // the command's first two characters ("01": a select code)
    Reply_Form Form;
};

inline constexpr std::string_view Select_Code = "01"; // "0101" + 2 hex + "000000"

// Each command of the board, by its two-digit code, and the replies it gives.
inline constexpr std::array<Command_Reply, 14> Command_Replies = {{
    {Select_Code, Reply_Form::Just_Ok},
    {Start, Reply_Form::Just_Ok},
    {End, Reply_Form::Just_Ok},
    {Success, Reply_Form::Just_Ok},
    {Erase, Reply_Form::Just_Ok},
    {Write_Group, Reply_Form::Ok_Or_Locked},
    {Lock, Reply_Form::Just_Ok},
    {Set_Address, Reply_Form::Just_Ok},
    {Read_Group, Reply_Form::Eight_Bytes},
    {Signature, Reply_Form::Six_Characters},
    {Lock_Byte, Reply_Form::One_Byte},
    {Blank_Group, Reply_Form::Ok_Or_Not_Blank},
    {Identity, Reply_Form::Any_Text},
    {Firmware, Reply_Form::Any_Text},
}};

// The replies the board gives to a command line (without its carriage
// return); Any_Text for a command the table does not hold.
Reply_Form Reply_Form_Of(std::string_view command);
// Whether the board gives `reply` to `command`: false for "?" and for a line
// of another form ("#k" to "28", 15 hex digits to "22").
bool Allowed_Reply(std::string_view command, std::string_view reply);

// True for the commands whose data moves the board's address counter on by one
// 8-byte group.
inline bool Is_Transfer(std::string_view command) {
    return command == Read_Group || command == Blank_Group || command.substr(0, 2) == Write_Group;
}

} // namespace orvane::board
