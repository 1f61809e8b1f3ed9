/*
 * Stands in for a programming board and wires it to a board loop. Commands the loop writes to the
 * scripted port reach the socket model, which updates its address counter, flash and socket and
 * returns the reply lines. Signature checks are what move chips: queued ones go in only during a
 * check, after the test's hook has run. The rig's constructor connects port, clock, station and
 * plan, so serial numbers and test hooks must be set before the run.
 */
#include "board_rig.h"

#include "base/catalogue.h"
#include "base/hex_text.h"
#include "operations/channel.h"

#include <gtest/gtest.h>

namespace orvane::production::testing {

namespace {

// Every record gets this time, so tests can compare it exactly.
constexpr const char* Fixed_Time = "2026-05-04T09:15:02+02:00";
const std::vector<std::uint8_t> Image_Bytes = {0x02, 0x00, 0x08, 0x75, 0x81, 0x30, 0x12, 0x34,
                                               0x80, 0xFE, 0xE4, 0xF5, 0x90, 0x22, 0x00, 0x01};

} // namespace

Socket_Board::Socket_Board() : Flash(0x10000, 0xFF) {}

// Address counter and write count carry over to the new chip; only the socket and flash change.
void Socket_Board::Insert(const Test_Chip& chip) {
    In_Socket = chip;
    Flash.assign(Flash.size(), 0xFF); // a fresh chip
    std::copy(chip.Flash.begin(), chip.Flash.end(), Flash.begin());
}

std::string Socket_Board::Group(int address) const {
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += Byte_To_Hex(Flash[static_cast<std::size_t>((address + i) & 0xFFFF)]);
    return text;
}

std::vector<std::string> Socket_Board::Answer(const std::string& command) {
    if (On_Command) On_Command(command);
    // A "23" after anything but "03" gets the same reply but is not counted and moves no chip.
    const bool check = command == "23" && Last_ == "03";
    Last_ = command;
    if (check) {
        ++Checks;
        // Cleared before the hook runs, so a glitch set there lasts for this check only.
        Bounce.reset();
        if (On_Check) On_Check(Checks);
        if (!In_Socket && !Coming.empty()) {
            // With Empty_Checks = 3, checks one to three raise the tally to 3 and find nothing;
            // the fourth puts the chip in and already reads its signature.
            if (Empty_Seen_ >= Coming.front().Empty_Checks) {
                Insert(Coming.front());
                Coming.pop_front();
                Empty_Seen_ = 0;
            } else {
                ++Empty_Seen_;
            }
        }
    }
    if (Silent) return {};
    auto reply = [](std::string text) { return std::vector<std::string>{text + "\r"}; };
    // The address before the advance below: reads and writes act here, and the counter moves on by
    // 8 even if a write is refused.
    const int at = Counter_;
    if (command == "90") return reply("KOV-ISP V2");
    if (command == "23" && Bounce)
        return Bounce->empty() ? std::vector<std::string>{} : reply(*Bounce);
    if (command == "23") return reply(In_Socket ? In_Socket->Signature : "FFFFFF");
    if (command.rfind("16", 0) == 0 && command.size() == 6)
        Counter_ = Hex_To_Word(std::string_view(command).substr(2));
    if (command == "10" && In_Socket) Flash.assign(Flash.size(), 0xFF);
    if (command == "22" || command == "28" || command.rfind("11", 0) == 0) Counter_ += 8;
    if (command == "22") return reply(Group(at));
    if (command == "28") return reply(Group(at) == "FFFFFFFFFFFFFFFF" ? "Ok" : "Not blank");
    // Counts writes across all chips. From address 0, write 1023 covers 1FF0-1FF7. A Refuse_Write
    // of 0 never matches, as the first count is 1.
    if (command.rfind("11", 0) == 0 && ++Writes_ == Refuse_Write) return reply("?");
    if (command.rfind("11", 0) == 0 && command.size() == 18 && In_Socket) {
        for (int i = 0; i < 8; ++i) {
            const int address = at + i;
            if (address == In_Socket->Bad_Address) continue;
            const auto byte = static_cast<std::uint8_t>(Hex_To_Byte(
                std::string_view(command).substr(2 + 2 * static_cast<std::size_t>(i), 2)));
            // Programming only clears bits: 0x75 written over 0xFF gives 0x75, but 0xFF written
            // over 0x75 leaves 0x75 until an erase.
            Flash[static_cast<std::size_t>(address)] &= byte;
        }
    }
    return reply("Ok");
}

Board_Rig::Board_Rig(long count, std::string stop_name, long logged_units,
                     std::vector<std::uint64_t> passed)
    : Station_(Listener, Sink,
               {count, logged_units, std::move(stop_name), [] { return std::string(Fixed_Time); },
                std::move(passed)}),
      Ui(Station_, Clock), Application(Ui, Port) {
    Port.Clock = &Clock;
    Application.Link = &Driver;
    Application.After_Exchange = [this] {
        // Testing for a stop already requested keeps the failure from being reported after each
        // further exchange.
        if (Clock.Ms > 3600 * 1000 && !Station_.Stop_Requested()) {
            ADD_FAILURE() << "the board loop ran for an hour of its clock";
            Station_.Request_Stop();
        }
    };
    Port.Responder = [this](const std::string& command) { return Board.Answer(command); };
    // Tests that leave the chip in the socket replace this hook.
    Listener.On_Unit = [this](const Unit_Record&) { Board.Remove(); }; // taken out at once
    The_Plan.Chip = "AT89S52";
    The_Plan.Steps = {Step::Erase, Step::Blank, Step::Program, Step::Verify};
    The_Plan.Image_File = "unit.hex";
    The_Plan.Image.Fill("FF");
    for (std::size_t i = 0; i < Image_Bytes.size(); ++i)
        The_Plan.Image[static_cast<int>(i)].Set(Byte_To_Hex(Image_Bytes[i]));
    // The last address, inclusive: 16 bytes end at 15 (000F).
    The_Plan.Image_End = static_cast<int>(Image_Bytes.size()) - 1;
    The_Plan.Count = count;
}

void Board_Rig::Use_Serials(const std::string& text) {
    Serial_Field field;
    std::string error;
    // On a bad text this returns from the helper only; the test goes on without serial numbers.
    ASSERT_TRUE(Parse_Serial_Field(text, field, error)) << error;
    Serials.emplace(field);
    Station_.Use_Serials(*Serials, field);
}

void Board_Rig::Run() {
    Board_Loop loop(Application, Ui, Station_, The_Plan, "COM-1", 1);
    loop.Run();
}

long Board_Rig::Count_Of(const std::string& command) const {
    long count = 0;
    // Matches by prefix, so "11" counts writes whatever their data.
    for (const std::string& written : Port.Written)
        if (written.rfind(command, 0) == 0) ++count;
    return count;
}

std::vector<std::uint8_t> Board_Rig::Expected_Flash(std::optional<std::uint64_t> serial) const {
    const Device_Record* chip = Find_Device(The_Plan.Chip);
    std::vector<std::uint8_t> flash(static_cast<std::size_t>(chip->Top + 1), 0xFF);
    std::copy(Image_Bytes.begin(), Image_Bytes.end(), flash.begin());
    // The number is ignored unless Use_Serials was called. With a 4-byte field at 1FF0, 1000
    // becomes 00 00 03 E8.
    if (serial && Station_.Has_Serials()) {
        std::vector<std::uint8_t> bytes;
        Encode_Serial(Station_.Field(), *serial, bytes);
        std::copy(bytes.begin(), bytes.end(),
                  flash.begin() + static_cast<std::ptrdiff_t>(Station_.Field().Address));
    }
    return flash;
}

} // namespace orvane::production::testing
