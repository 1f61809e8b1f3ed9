#include "operations/chip.h"

#include "base/binary_image.h"
#include "base/hex_text.h"
#include "base/intel_hex.h"
#include "operations/channel.h"
#include "operations/chip_select.h"
#include "operations/image_file.h"
#include "operations/operation.h"
#include "operations/port_select.h"
#include "state/lock_rules.h"
#include "state/presenter.h"

#include <array>

namespace orvane {

namespace {

// Takes what a chip operation works on from the window's state: the chip,
// its limits, the file name and the boxes. Lock Bit3 counts only on a chip
// that has it: a tick left in the disabled box is not a request.
void Take_Job(App& app) {
    auto& s = app.State;
    Chip_Job& job = s.Job;
    job.Chip = Find_Device(app.Ui.Get_Device_Text());
    job.Top = s.Device_Top;
    job.Page_Size = s.Page_Size;
    job.Device_ID = s.Device_ID;
    job.File_Name = app.Ui.Get_File_Name();
    job.Auto_Reload = app.Ui.Get_Auto_Reload();
    job.Boxes.assign(Box_Count, 0);
    for (int i = 0; i < Box_Count; ++i)
        job.Boxes[static_cast<std::size_t>(i)] = app.Ui.Get_Box(static_cast<Box>(i));
    if (job.Chip && !job.Chip->Lock_Bit3) job.Boxes[static_cast<std::size_t>(Box::Lock_Bit3)] = 0;
}

// The job of the running operation; a chip command called on its own works
// on the window's state as it is now.
const Chip_Job& Job(App& app) {
    if (!app.State.Busy || app.State.Job.Boxes.empty()) Take_Job(app);
    return app.State.Job;
}

int Job_Box(App& app, Box box) {
    return Job(app).Boxes[static_cast<std::size_t>(box)];
}

// A data reply to "22" is exactly 16 hex digits; anything else (nothing, a
// truncated or garbled line) is a read error and never lands in the buffer.
bool Is_Data_Reply(const std::string& reply) {
    if (reply.size() != 16) return false;
    for (char c : reply)
        if (!Is_Hex_Digit(c)) return false;
    return true;
}

// The 8 cells from `address` as the board gets them (16 hex digits).
std::string Group_Text(const Cell_Buffer& cells, int address) {
    std::string text;
    text.reserve(16);
    for (int i = 0; i < 8 && address + i < Cell_Buffer::Size; ++i)
        text += cells[address + i].Wire_Text();
    while (text.size() < 16)
        text += "FF";
    return text;
}

// The range loops stop after the current exchange when a front end asks the
// operation to end (Stop, or its window is closing).
bool Stopping(App& app) {
    return app.State.Stop_Requested;
}

// A data reply that is missing or garbled. A port lost under the transfer has
// its own notice instead.
void Read_Data_Error(App& app) {
    if (app.State.Last_Fault.Kind != Link_Fault_Kind::Port_Lost)
        app.Ui.Show_Message("Read Data Error!!!");
}

// Waits `ms` milliseconds while events keep running.
void Pause(App& app, int ms) {
    const std::int64_t deadline = app.Ui.Now_Ms() + ms;
    app.State.Waiting = true;
    while (app.Ui.Now_Ms() < deadline) {
        app.Ui.Wake_At(deadline);
        app.Ui.Pump_Events();
    }
    app.State.Waiting = false;
}

// The start of every chip operation: with a port open, the family select
// code, the start command and the pause. False, after the port notice, when no
// port is open: then nothing is sent.
// A port whose board did not answer its identity is asked again first, so a
// board plugged in since is found and anything else on the port never gets a
// chip command.
bool Begin_Chip_Operation(App& app) {
    if (app.State.Com_Port == 0) {
        app.Ui.Show_Alert(Alert_Kind::Port_Not_Open);
        return false;
    }
    if (!app.State.Board_Found && !Check_Programmer(app)) return false;
    Select_Device(app);
    Send_Command(app, "03\r");
    if (!Link_Down(app)) Pause(app, 200);
    return true;
}

void Set_Lock_Boxes(App& app, const Lock_Values& v) {
    Set_Box(app, Box::Lock_Bit3, v.Bit3);
    Set_Box(app, Box::Lock_Bit2, v.Bit2);
    Set_Box(app, Box::Lock_Bit1, v.Bit1);
}

// The lock bits the operation was asked for.
Lock_Values Lock_Boxes(App& app) {
    return {Job_Box(app, Box::Lock_Bit1), Job_Box(app, Box::Lock_Bit2),
            Job_Box(app, Box::Lock_Bit3)};
}

// READ: the whole chip into the buffer, then its lock bits into the boxes.
bool Read_Chip(App& app) {
    app.State.Code_End = Job(app).Top;
    if (!Read_Code(app)) return false;
    const auto lock = Read_Lock_Bits(app);
    if (lock) Set_Lock_Boxes(app, *lock);
    return lock.has_value();
}

// The chip modes that run one chip command and report how it went: the status
// text before it, then the text of its success (followed by "07") or failure.
struct Checked_Mode {
    Mode Which;
    const char* Start;
    bool (*Run)(App&);
    const char* Done;
    const char* Failed;
};
constexpr std::array<Checked_Mode, 5> Checked_Modes = {{
    {Mode::Read, "Reading .....", Read_Chip, "Reading Complete.", "Reading Fail!!!."},
    // An erase the board never answered may not have happened.
    {Mode::Erase, "Erase Device .....", Erase_Chip, "Erase Device Complete.",
     "Erase Device Fail!!!."},
    {Mode::Blank, "Blank checking .....", Blank_Check, "Blank Chip.", "Not Blank Chip!!!."},
    {Mode::Program, "Program Chip ...", Program_Code, "Program Chip Complete",
     "Program Chip Fail!!!"},
    {Mode::Verify, "Verify ...", Verify_Code, "Verify Complete.", "Verify Fail!!!."},
}};

const Checked_Mode* Find_Checked_Mode(Mode mode) {
    for (const auto& checked : Checked_Modes)
        if (mode == checked.Which) return &checked;
    return nullptr;
}

bool Is_Chip_Mode(Mode mode) {
    return Find_Checked_Mode(mode) || mode == Mode::Lock || mode == Mode::Detect_ID;
}

constexpr std::array<std::pair<Mode, const char*>, 10> Mode_Texts = {{
    {Mode::Load, "LOAD"},
    {Mode::Save, "SAVE"},
    {Mode::View_Code, "VIEW_CODE"},
    {Mode::Read, "READ"},
    {Mode::Erase, "ERASE"},
    {Mode::Blank, "BLANK"},
    {Mode::Program, "PROGRAM"},
    {Mode::Verify, "VERIFY"},
    {Mode::Lock, "LOCK"},
    {Mode::Detect_ID, "DETECT_ID"},
}};

Op_Result Run_Checked(App& app, const Checked_Mode& checked) {
    app.Ui.Set_Activity_Status(checked.Start);
    if (!checked.Run(app)) {
        app.Ui.Set_Activity_Status(checked.Failed);
        return Op_Result::Failed;
    }
    app.Ui.Set_Activity_Status(checked.Done);
    Send_Command(app, "07\r");
    return Op_Result::Ok;
}

Op_Result Run_Lock(App& app) {
    if (Job_Box(app, Box::Lock_Bit1) == 0) {
        app.Ui.Set_Activity_Status("Non lock bit setting.");
        return Op_Result::Ok;
    }
    int attempts = 10;
    while (attempts > 0 && !Stopping(app) && !Link_Down(app)) {
        app.Ui.Set_Activity_Status("Lock bit process ......");
        Write_Lock_Bits(app);
        auto read = Read_Lock_Bits(app);
        if (read && *read == Lock_Boxes(app)) {
            attempts = -1;
        } else {
            --attempts;
            Read_Device_ID(app);
        }
    }
    if (attempts == -1) {
        app.Ui.Set_Activity_Status("Lock bit Complete.");
        Send_Command(app, "07\r");
        return Op_Result::Ok;
    }
    app.Ui.Set_Activity_Status("Lock bit Fail!!!.");
    return Op_Result::Failed;
}

Op_Result Run_Detect_Id(App& app) {
    const Chip_Job& job = Job(app);
    const std::size_t len = job.Chip ? static_cast<std::size_t>(job.Chip->Id_Length) : 6;
    std::string id = Read_Device_ID(app);
    if (id.substr(0, 2) != "1E") id = Read_Device_ID(app);
    const std::string head = id.substr(0, len);
    const std::string& expected = job.Device_ID;
    if (head.size() == expected.size() && Is_Hex_Value(head) && Same_Hex(head, expected)) {
        app.Ui.Set_Activity_Status("Device ID = " + expected.substr(0, len));
        Send_Command(app, "07\r");
        return Op_Result::Ok;
    }
    app.Ui.Set_Activity_Status("Device ID = Not Correct Device. [" + head + "]");
    return Op_Result::Failed;
}

// The range Program and Verify cover: the whole chip when no file is loaded.
void Settle_Code_End(App& app) {
    auto& s = app.State;
    const Chip_Job& job = Job(app);
    if (s.Code_End == 0 || job.File_Name.empty()) s.Code_End = job.Top;
}

// A file larger than the chip is never programmed as if it fitted.
bool Fits_The_Chip(App& app) {
    if (app.State.Code_End <= Job(app).Top) return true;
    app.Ui.Show_Message("Program code over MCU memory capacity.");
    return false;
}

Op_Result Save_Buffer(App& app) {
    auto& s = app.State;
    app.Ui.Set_Activity_Status("Saving File .....");
    const std::string name = app.Ui.Ask_Save_File(Hex_File_Filter);
    if (name.empty()) return Op_Result::Ok;
    s.Code_End = s.Device_Top;
    if (!Save_Hex_File(app, name, s.Device_Top)) return Op_Result::Failed;
    app.Ui.Set_Activity_Status("Save file complete");
    return Op_Result::Ok;
}

// The work of one mode, between the start and the end of a chip operation.
Op_Result Run_Mode_Work(App& app, Mode mode) {
    if (const Checked_Mode* checked = Find_Checked_Mode(mode)) return Run_Checked(app, *checked);
    switch (mode) {
    case Mode::Load:
        Load_Command(app);
        return Op_Result::Ok;
    case Mode::Save:
        return Save_Buffer(app);
    case Mode::View_Code:
        app.Ui.Show_Code_Window();
        return Op_Result::Ok;
    case Mode::Lock:
        return Run_Lock(app);
    case Mode::Detect_ID:
        return Run_Detect_Id(app);
    default:
        return Op_Result::Failed;
    }
}

// Runs one mode inside the running operation; no mode (a text that names
// none) fails.
Op_Result Run_Mode(App& app, std::optional<Mode> mode) {
    Settle_Code_End(app);
    if (!mode) return Op_Result::Failed;
    if (mode == Mode::Program && !Fits_The_Chip(app)) return Op_Result::Failed;

    const bool chip_mode = Is_Chip_Mode(*mode);
    if (chip_mode && !Begin_Chip_Operation(app)) return Op_Result::No_Port;
    Op_Result result = Run_Mode_Work(app, *mode);
    if (chip_mode) {
        // No success for an operation whose board stopped answering, even
        // where what it needed had been done.
        if (Link_Down(app)) result = Op_Result::Failed;
        Send_End_Command(app);
    }
    if (app.State.Stop_Requested && result != Op_Result::Ok)
        app.Ui.Set_Activity_Status("Operation stopped.");
    return result;
}

// Runs one mode as an operation of its own: refused while another runs.
Op_Result Run_Operation_Of(App& app, std::optional<Mode> mode) {
    Operation operation(app);
    if (operation.Refused() || app.State.Operation_Depth > 1) return Op_Result::Failed;
    Take_Job(app);
    return Run_Mode(app, mode);
}

// Walks the chip in 8-byte groups from address 0 up to `last` after setting
// the board's address counter to 0; State::Address is the group's address.
// `step` exchanges one group and says whether to go on. A stop request ends
// the walk after the current exchange. False when stopped or a step failed.
template <class Step> bool For_Each_Group(App& app, std::int32_t last, Step step) {
    auto& s = app.State;
    s.Address = 0;
    Send_Command(app, "160000\r");
    app.Ui.Set_Progress_Max(last);
    for (s.Address = 0; s.Address <= last; s.Address += 8) {
        if (Stopping(app) || !step(s.Address)) return false;
        app.Ui.Set_Progress_Value(s.Address);
    }
    return true;
}

// Hex digits as the window and the command line show them: upper case.
std::string Upper_Hex(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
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
    if (const Device_Record* chip = Job(app).Chip)
        Send_Command(app, std::string(chip->Select) + "\r");
}

bool Erase_Chip(App& app) {
    return !Send_Command(app, "10\r").empty();
}

std::string Read_Device_ID(App& app) {
    return Send_Command(app, "23\r");
}

bool Read_Code(App& app) {
    auto& s = app.State;
    // The chip is read into a copy: a read that breaks off leaves the buffer
    // as it was instead of half old, half new.
    Cell_Buffer cells = s.Code_Buffer;
    const bool read = For_Each_Group(app, Job(app).Top, [&](std::int32_t address) {
        const std::string reply = Send_Command(app, "22\r");
        if (!Is_Data_Reply(reply)) {
            Read_Data_Error(app);
            return false;
        }
        for (int i = 0; i < 8 && address + i < Cell_Buffer::Size; ++i)
            cells[address + i].Set(
                std::string_view(reply).substr(static_cast<std::size_t>(2 * i), 2));
        return true;
    });
    if (read) s.Code_Buffer.swap(cells);
    return read;
}

bool Blank_Check(App& app) {
    return For_Each_Group(app, Job(app).Top,
                          [&](std::int32_t) { return Send_Command(app, "28\r") == "Ok"; });
}

bool Verify_Code(App& app) {
    auto& s = app.State;
    s.Verify_Fail = {};
    const bool same = For_Each_Group(app, s.Code_End, [&](std::int32_t address) {
        const std::string reply = Send_Command(app, "22\r");
        if (!Is_Data_Reply(reply)) {
            Read_Data_Error(app);
            return false;
        }
        // Letter case is not data: "3a" in the file is the byte the board
        // reads back as "3A".
        const std::string expected = Group_Text(s.Code_Buffer, address);
        if (Same_Hex(reply, expected)) return true;
        Keep_Verify_Failure(app, address, expected, reply);
        return false;
    });
    app.Ui.Verify_Result_Changed();
    return same;
}

bool Program_Code(App& app) {
    auto& s = app.State;
    // Page-written chips only write a page once its last byte has arrived, so
    // the range is carried one page further.
    const Chip_Job& job = Job(app);
    if (job.Page_Size > 0) {
        if (job.Top - s.Code_End >= job.Page_Size)
            s.Code_End += job.Page_Size;
        else
            s.Code_End = job.Top;
    }
    std::string command;
    return For_Each_Group(app, s.Code_End, [&](std::int32_t address) {
        command = "11";
        command += Group_Text(s.Code_Buffer, address);
        command += '\r';
        return Send_Command(app, command) == "Ok";
    });
}

bool Write_Lock_Bits(App& app) {
    const char* command = "";
    if (Job_Box(app, Box::Lock_Bit3))
        command = "1407";
    else if (Job_Box(app, Box::Lock_Bit2))
        command = "1403";
    else if (Job_Box(app, Box::Lock_Bit1))
        command = "1401";
    return Send_Command(app, std::string(command) + "\r") == "Ok";
}

std::optional<Lock_Values> Read_Lock_Bits(App& app, Lock_Values values) {
    const std::string reply = Send_Command(app, "24\r");
    if (!Is_Hex_Value(reply)) return std::nullopt;
    const Device_Record* chip = Job(app).Chip;
    if (!chip) return values;
    return Decode_Lock_Byte(chip->Rule, Hex_To_Byte(reply), Lock_Boxes(app));
}

std::optional<Mode> Mode_Of(std::string_view text) {
    for (const auto& [mode, name] : Mode_Texts)
        if (text == name) return mode;
    return std::nullopt;
}

const char* Mode_Text(Mode mode) {
    for (const auto& [which, name] : Mode_Texts)
        if (which == mode) return name;
    return "";
}

const char* Result_Text(Op_Result result) {
    switch (result) {
    case Op_Result::Ok:
        return "OK";
    case Op_Result::Failed:
        return "ERR";
    case Op_Result::No_Port:
        return "";
    }
    return "ERR";
}

Op_Result Run_Operation(App& app, Mode mode) {
    return Run_Operation_Of(app, mode);
}

std::string Program_Control(App& app, const std::string& Mode) {
    return Result_Text(Run_Operation_Of(app, Mode_Of(Mode)));
}

Op_Result Run_Automatic(App& app) {
    Operation operation(app);
    if (operation.Refused() || app.State.Operation_Depth > 1) return Op_Result::Failed;
    Take_Job(app);
    const Chip_Job& job = app.State.Job;
    // Check first: a run that will program reads its file again (or checks the
    // buffer) and its size before the first command that changes the chip, so
    // a missing file or one too large for the chip never costs an erase.
    if (Job_Box(app, Box::Program_Code)) {
        // Never program a stale or half-read image: a failed reload ends the
        // run before anything is sent.
        if (!job.File_Name.empty() && job.Auto_Reload && !Load_Image_File(app, job.File_Name))
            return Op_Result::Failed;
        Settle_Code_End(app);
        if (!Fits_The_Chip(app)) return Op_Result::Failed;
    }
    Op_Result result =
        Job_Box(app, Box::Detect_ID) ? Run_Mode(app, Mode::Detect_ID) : Op_Result::Ok;
    static constexpr std::array<std::pair<Box, Mode>, 5> Steps = {{
        {Box::Erase_Chip, Mode::Erase},
        {Box::Blank_Check, Mode::Blank},
        {Box::Program_Code, Mode::Program},
        {Box::Verify_Code, Mode::Verify},
        {Box::Lock_Bit, Mode::Lock},
    }};
    for (const auto& [box, mode] : Steps) {
        if (!Job_Box(app, box) || result != Op_Result::Ok) continue;
        if (app.State.Stop_Requested) {
            app.Ui.Set_Activity_Status("Operation stopped.");
            return Op_Result::Failed;
        }
        result = Run_Mode(app, mode);
    }
    return result;
}

std::string Auto_Program(App& app) {
    return Result_Text(Run_Automatic(app));
}

Op_Result Run_Read_Lock(App& app) {
    Operation operation(app);
    if (operation.Refused() || app.State.Operation_Depth > 1) return Op_Result::Failed;
    Take_Job(app);
    if (!Begin_Chip_Operation(app)) return Op_Result::No_Port;
    Op_Result result = Op_Result::Ok;
    if (auto lock = Read_Lock_Bits(app)) {
        Set_Lock_Boxes(app, *lock);
        app.Ui.Set_Activity_Status("Read Lock Bit Complete.");
    } else {
        app.Ui.Set_Activity_Status("Read Lock Bit Fail!!!.");
        result = Op_Result::Failed;
    }
    Send_End_Command(app);
    return result;
}

std::string Read_Lock(App& app) {
    return Result_Text(Run_Read_Lock(app));
}

Verify_Failure_Words Describe(const Verify_Failure& failure) {
    Verify_Failure_Words words;
    if (failure.Address < 0) return words;
    const std::size_t count = failure.Mismatches.size();
    words.Count = count == 1 ? "1 byte differs" : std::to_string(count) + " bytes differ";
    words.First = Word_To_Hex(failure.Address);
    words.Group = Word_To_Hex(failure.Group_Address);
    const auto at = static_cast<std::size_t>(2 * (failure.Address - failure.Group_Address));
    const auto byte = [at](const std::string& group) {
        return group.size() >= at + 2 ? Upper_Hex(group.substr(at, 2)) : std::string("??");
    };
    words.Expected_Byte = byte(failure.Expected);
    words.Read_Byte = byte(failure.Read);
    words.Sentence = "first mismatch at 0x" + words.First + ": expected " + words.Expected_Byte +
                     ", read " + words.Read_Byte + "; " + words.Count + " in the group at 0x" +
                     words.Group;
    return words;
}

std::string Toolbar_Mode(const std::string& key) {
    static constexpr std::array<std::pair<const char*, const char*>, 10> Keys = {{
        {"tbrLoad", "LOAD"},
        {"tbrSave", "SAVE"},
        {"tbrViewCode", "VIEW_CODE"},
        {"tbrRead", "READ"},
        {"tbrErase", "ERASE"},
        {"tbrBlank", "BLANK"},
        {"tbrProgram", "PROGRAM"},
        {"tbrVerify", "VERIFY"},
        {"tbrLock", "LOCK"},
        {"tbrDetect_ID", "DETECT_ID"},
    }};
    for (const auto& [k, mode] : Keys)
        if (key == k) return mode;
    return {};
}

} // namespace orvane
