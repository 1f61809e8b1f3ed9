#include "operations/chip_commands.h"

#include "base/board_commands.h"
#include "base/hex_text.h"
#include "operations/channel.h"
#include "operations/code_edit.h"
#include "operations/operation.h"
#include "operations/port_select.h"
#include "state/presenter.h"

namespace orvane {

namespace {

// A data reply to "22" is exactly 16 hex digits; anything else (nothing, a
// truncated or garbled line) is a read error and never lands in the buffer.
bool Is_Data_Reply(const std::string& reply) {
    if (reply.size() != 16) return false;
    for (char c : reply)
        if (!Is_Hex_Digit(c)) return false;
    return true;
}

// Appends the 8 cells from `address` as the board gets them (16 hex digits)
// to `text`; a string kept across the groups costs no allocation for each.
void Append_Group_Text(const Cell_Buffer& cells, int address, std::string& text) {
    const std::size_t at = text.size();
    text.resize(at + 16, 'F');
    char* out = text.data() + at;
    for (int i = 0; i < 8 && address + i < Cell_Buffer::Size; ++i, out += 2) {
        const std::string_view cell = cells[address + i].Wire_Text(); // always two
        out[0] = cell[0];
        out[1] = cell[1];
    }
}

// A data reply that is missing or garbled. A port lost under the transfer has
// its own notice instead.
void Read_Data_Error(App& app) {
    if (app.State.Last_Fault.Kind != Link_Fault_Kind::Port_Lost)
        app.Ui.Show_Message("Read Data Error!!!");
}

// Walks the chip in 8-byte groups from address 0 up to `last` after setting
// the board's address counter to 0; State::Address is the group's address.
// `step` exchanges one group and says whether to go on. A stop request ends
// the walk after the current exchange. False when stopped or a step failed.
template <class Group_Step> bool For_Each_Group(App& app, std::int32_t last, Group_Step step) {
    auto& s = app.State;
    s.Address = 0;
    Send_Command(app, board::Line(board::Address_Zero));
    app.Ui.Set_Progress_Max(last);
    for (s.Address = 0; s.Address <= last; s.Address += 8) {
        if (s.Stop_Requested || !step(s.Address)) return false;
        app.Ui.Set_Progress_Value(s.Address);
    }
    return true;
}

// Reads the chip in 8-byte groups from 0 up to `last`; `take` gets each
// group's address and its 16 hex digits and says whether to go on. A reply
// that is no data ends the walk with a read error.
template <class Take_Group> bool For_Each_Read_Group(App& app, std::int32_t last, Take_Group take) {
    const std::string command = board::Line(board::Read_Group);
    return For_Each_Group(app, last, [&](std::int32_t address) {
        // The application's own reply text, not a copy: nothing here sends
        // another command while it is looked at.
        const std::string& reply = Send_Command(app, command);
        if (!Is_Data_Reply(reply)) {
            Read_Data_Error(app);
            return false;
        }
        return take(address, reply);
    });
}

// Reads the chip up to `last` against the buffer; `differs` gets each group
// that is not the buffer's (its address, the buffer's digits, the chip's) and
// says whether to go on. Letter case is not data: "3a" in the file is the
// byte the board reads back as "3A".
template <class On_Difference>
bool For_Each_Differing_Group(App& app, std::int32_t last, On_Difference differs) {
    std::string expected;
    return For_Each_Read_Group(app, last, [&](std::int32_t address, const std::string& reply) {
        expected.clear();
        Append_Group_Text(app.State.Code_Buffer, address, expected);
        return Same_Hex(reply, expected) || differs(address, expected, reply);
    });
}

// Keeps where and how a verify found the chip differing from the buffer.
void Keep_Verify_Failure(App& app, std::int32_t address, const std::string& expected,
                         const std::string& reply) {
    auto& fail = app.State.Verify_Fail;
    fail.Group_Address = address;
    fail.Expected = expected;
    fail.Read = reply;
    for (int i = 0; i < 8; ++i) {
        const auto at = static_cast<std::size_t>(2 * i);
        if (!Same_Hex(std::string_view(reply).substr(at, 2),
                      std::string_view(expected).substr(at, 2)))
            fail.Mismatches.push_back(address + i);
    }
    fail.Address = fail.Mismatches.front();
}

} // namespace

void Select_Device(App& app) {
    if (const Device_Record* chip = app.State.Job.Chip)
        Send_Command(app, board::Line(chip->Select));
}

bool Erase_Chip(App& app) {
    // The chip is about to change: what was found of it no longer holds.
    Forget_Chip_Findings(app);
    return Send_Command(app, board::Line(board::Erase)) == board::Ok;
}

std::string Read_Device_ID(App& app) {
    app.State.Signature_Read = Send_Command(app, board::Line(board::Signature));
    return app.State.Signature_Read;
}

bool Read_Code(App& app) {
    auto& s = app.State;
    // The chip is read into a copy: a read that breaks off leaves the buffer
    // as it was instead of half old, half new.
    Cell_Buffer cells = s.Code_Buffer;
    const bool read =
        For_Each_Read_Group(app, s.Job.Top, [&](std::int32_t address, const std::string& reply) {
            for (int i = 0; i < 8 && address + i < Cell_Buffer::Size; ++i)
                cells[address + i].Set(
                    std::string_view(reply).substr(static_cast<std::size_t>(2 * i), 2));
            return true;
        });
    if (read) s.Code_Buffer.swap(cells);
    return read;
}

bool Blank_Check(App& app) {
    const std::string command = board::Line(board::Blank_Group);
    return For_Each_Group(app, app.State.Job.Top, [&](std::int32_t) {
        const std::string& reply = Send_Command(app, command);
        if (reply == board::Ok) return true;
        app.State.Failed_Reply = reply;
        return false;
    });
}

bool Verify_Code(App& app) {
    auto& s = app.State;
    s.Verify_Fail = {};
    const bool same = For_Each_Differing_Group(
        app, s.Code_End,
        [&](std::int32_t address, const std::string& expected, const std::string& reply) {
            Keep_Verify_Failure(app, address, expected, reply);
            return false;
        });
    app.Ui.Verify_Result_Changed();
    return same;
}

bool Compare_Code(App& app) {
    auto& s = app.State;
    s.Compared = {};
    Image_Comparison found;
    const bool read = For_Each_Differing_Group(
        app, s.Code_End,
        [&](std::int32_t address, const std::string& expected, const std::string& reply) {
            for (int i = 0; i < 8 && address + i < Cell_Buffer::Size; ++i) {
                const auto at = static_cast<std::size_t>(2 * i);
                const int image = Hex_To_Byte(std::string_view(expected).substr(at, 2));
                const int chip = Hex_To_Byte(std::string_view(reply).substr(at, 2));
                if (image != chip)
                    found.Bytes.push_back({address + i, static_cast<std::uint8_t>(image),
                                           static_cast<std::uint8_t>(chip)});
            }
            return true;
        });
    if (read) {
        found.Last = std::min(s.Code_End | 7, Cell_Buffer::Size - 1);
        found.Ranges = Difference_Ranges(found.Bytes);
        s.Compared = std::move(found);
    }
    app.Ui.Compare_Result_Changed();
    return read;
}

bool Program_Code(App& app) {
    auto& s = app.State;
    Forget_Chip_Findings(app); // the chip is about to change
    // Page-written chips only write a page once its last byte has arrived, so
    // the range is carried one page further.
    const Chip_Job& job = s.Job;
    if (job.Page_Size > 0) {
        if (job.Top - s.Code_End >= job.Page_Size)
            s.Code_End += job.Page_Size;
        else
            s.Code_End = job.Top;
    }
    std::string command;
    return For_Each_Group(app, s.Code_End, [&](std::int32_t address) {
        command = board::Write_Group;
        Append_Group_Text(s.Code_Buffer, address, command);
        command += board::End_Of_Line;
        const std::string& reply = Send_Command(app, command);
        if (reply == board::Ok) return true;
        s.Failed_Reply = reply;
        return false;
    });
}

bool Write_Lock_Bits(App& app) {
    const Lock_Values& lock = app.State.Job.Lock;
    std::string_view command;
    if (lock.Bit3)
        command = board::Lock_Level_3;
    else if (lock.Bit2)
        command = board::Lock_Level_2;
    else if (lock.Bit1)
        command = board::Lock_Level_1;
    Forget_Chip_Findings(app); // the chip is about to change
    return Send_Command(app, board::Line(command)) == board::Ok;
}

std::optional<Lock_Values> Read_Lock_Bits(App& app, Lock_Values values) {
    const std::string reply = Send_Command(app, board::Line(board::Lock_Byte));
    if (!Is_Hex_Value(reply)) return std::nullopt;
    const Device_Record* chip = app.State.Job.Chip;
    if (!chip) return values;
    return Decode_Lock_Byte(chip->Rule, Hex_To_Byte(reply), app.State.Job.Lock);
}

void Pause(App& app, int ms) {
    if (app.Link) {
        Clock& clock = app.Link->Time();
        clock.Sleep_Until(clock.Now_Ms() + ms);
        return;
    }
    const std::int64_t deadline = app.Ui.Now_Ms() + ms;
    app.State.Waiting = true;
    while (app.Ui.Now_Ms() < deadline) {
        app.Ui.Wake_At(deadline);
        app.Ui.Pump_Events();
    }
    app.State.Waiting = false;
}

// A port whose board did not answer its identity is asked again first, so a
// board plugged in since is found and anything else on the port never gets a
// chip command.
bool Begin_Chip_Operation(App& app) {
    if (app.State.Com_Port == 0) {
        // The board closed the port at the end of the last step, and the run
        // goes on: the close cut the run short, and is said when it ends.
        Link_Fault& fault = app.State.Last_Fault;
        if (fault.Kind == Link_Fault_Kind::Closed_At_End) {
            fault.Kind = Link_Fault_Kind::Port_Lost;
            app.Ui.Set_Activity_Status("Port closed.");
            return false;
        }
        app.Ui.Show_Alert(app.State.Port_Lost ? Alert_Kind::Connection_Lost
                                              : Alert_Kind::Port_Not_Open);
        return false;
    }
    if (!app.State.Board_Found && !Check_Programmer(app)) return false;
    Select_Device(app);
    Send_Command(app, board::Line(board::Start));
    if (!Link_Down(app)) Pause(app, 200);
    return true;
}

} // namespace orvane
