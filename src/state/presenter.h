#pragma once
// What the logic shows a person, and how it waits for events. The logic never
// touches a widget: it shows texts and values and runs events through this
// class alone; what it works on comes in a job (state/job.h), and what a
// person set in the window through the Form (state/form.h). The window, the
// command line and the tests each implement it.

#include "base/boxes.h"

#include <cstdint>
#include <string>

namespace orvane {

enum class Alert_Kind { Port_Not_Open = 0, Board_Not_Found = 1, Connection_Lost = 2 };

inline const char* const Alert_Port_Not_Open =
    "Communication port did not open.\nPlease select the COMx to make a connection";
inline const char* const Alert_Board_Not_Found =
    "The programmer board not found.\nPlease check the connection cable and\nselect the right "
    "COM port.";
inline const char* const Alert_Connection_Lost =
    "The connection to the programmer board was lost.\nCheck the cable, then choose the port "
    "again in the COM menu.";
const char* Alert_Text(Alert_Kind kind);

struct Device_Info_Texts {
    std::string Type, Flash, Buffer_Range, Adapter, Note;
};

class Presenter {
  public:
    virtual ~Presenter() = default;

    virtual void Set_Port_Status(const std::string& text) = 0;     // status panel 1
    virtual void Set_Activity_Status(const std::string& text) = 0; // status panel 2
    virtual void Set_Progress_Max(int value) = 0;
    virtual void Set_Progress_Value(int value) = 0;
    virtual void Show_Message(const std::string& text) = 0; // modal, one OK button
    virtual void Show_Alert(Alert_Kind kind) = 0;           // modal notice
    virtual void Show_Device_Info(const Device_Info_Texts& info) = 0;
    virtual void Enable_Lock_Bit3(bool enabled) = 0;

    // The chip list. Set_Device_Index only moves the selection; the logic's
    // Set_Device_Index applies the chip when the index changes.
    virtual void Device_List_Add(const std::string& name) = 0;
    virtual void Set_Device_Index(int index) = 0;

    virtual void Set_File_Name(const std::string& path) = 0;
    virtual void Set_File_Date(const std::string& text) = 0;

    // Shows the value of a check box, 0 or 1. The logic's Set_Box runs the
    // lock-bit rules; this one only shows the value.
    virtual void Set_Box(Box box, int value) = 0;
    virtual void Set_Auto_Reload(bool on) = 0;

    // COM menu items 1..8 and "Scan Port".
    virtual void Set_Com_Enabled(int item, bool enabled) = 0;
    virtual void Set_Com_Checked(int item, bool checked) = 0;
    virtual void Set_Scan_Enabled(bool enabled) = 0;

    virtual void Show_Code_Window() = 0;

    // Runs pending user, timer and serial events once; when none is pending,
    // sleeps until the next one arrives. Never busy-waits.
    virtual void Pump_Events() = 0;
    // A monotonic clock in milliseconds, and a request that Pump_Events return
    // no later than the given time (so a pause wakes up on time).
    virtual std::int64_t Now_Ms() = 0;
    virtual void Wake_At(std::int64_t ms) = 0;

    // Something a person should know that stops nothing and is said once
    // (the board's replies come late): the command line's standard error, the
    // window's status bar (`brief` in the panel, the whole text in its tip).
    virtual void Show_Notice(const std::string& text, const std::string& brief) {
        (void)text, (void)brief;
    }
    // An operation starts (true) or ends (false): front ends grey out what
    // would start another one.
    virtual void Set_Busy(bool busy) { (void)busy; }
    // A verify failed or passed: front ends show or clear the detail kept in
    // App_State::Verify_Fail (the outcome of the operation carries it too).
    virtual void Verify_Result_Changed() {}
    // A compare ended (or started): front ends show App_State::Compared.
    virtual void Compare_Result_Changed() {}
    // The code buffer now holds another image, or the same one edited (what
    // App_State::Buffer says).
    virtual void Buffer_Changed() {}
};

} // namespace orvane
