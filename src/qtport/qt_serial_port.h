#pragma once
// The serial port of both front ends behind COM slots 1..8: QSerialPort on
// Linux (qt_serial_port.cpp), a Com_Line of plain Win32 calls on Windows
// (win_serial_port.cpp).

#include "base/serial_port.h"
#include "operations/usb_select.h"
#include "qtport/line_settings.h"
#include "qtport/serial_tuning.h"
#include "qtport/slot_memory.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QSerialPort;

namespace orvane {

class Com_Line;

// Added to the reason of a port that can't be opened for lack of permission.
extern const char* const Dialout_Hint;

// COM slots on Linux: the serial devices found by a scan fill COM-1 upward (USB
// adapters first, ttyUSB* and ttyACM*, then the rest, each group in name order),
// and each keeps the slot it was first given while it comes and goes (see
// Slot_Memory); a mapped slot (--com N=PATH) names any tty path, or a USB
// adapter by name ("usb:SERIAL", wherever it is plugged in), and takes
// precedence. On Windows a slot n is the port COMn, and a mapped slot names
// any COM port ("COM12") or a USB adapter by name.
//
// Every setting of a line is put back as it was found when the port closes:
// its termios, and low latency where the port turned it on.
class Qt_Serial_Port : public QObject, public Serial_Port {
    Q_OBJECT
  public:
    explicit Qt_Serial_Port(QObject* parent = nullptr);
    ~Qt_Serial_Port() override;

    // Every serial event goes to the handler (the logic's receive handler).
    using Event_Handler = std::function<void(Serial_Event)>;
    void Attach(Event_Handler handler) { Handler_ = std::move(handler); }

    // --com N=PATH (PATH may be "usb:..."). Answers false for a slot outside
    // 1..8.
    bool Map_Slot(int slot, const std::string& path);
    // The slot a path is mapped to, or 0.
    int Slot_Of(const std::string& path) const;
    // The lowest slot that has no device (mapped or detected), or 0.
    int First_Free_Slot();
    // Gives a device named by its path a slot without a scan of the system's
    // ports (the scan costs more than a whole run of many commands): the slot
    // it is mapped to, else the slot remembered for it, else the lowest slot
    // neither mapped nor remembered for another device; with all eight taken,
    // slot 8. The path is mapped there; answers the slot.
    int Place_Named_Device(const std::string& path);
    // Re-reads the detected devices (called by Exists(1) during a scan too).
    void Detect_Devices();
    // The /dev/serial/by-id name of the device detected in a slot, or empty
    // (always on Windows).
    std::string Stable_Name(int slot) const;
    // Devices found that no slot could take: all eight are remembered for
    // others (on Windows: the COM ports above COM8 no slot names).
    std::vector<std::string> Unplaced_Devices() const;
    // The USB adapter behind a slot's device; none for a device that is no USB
    // adapter (a built-in port, a pseudo-terminal) or a slot with no device.
    std::optional<Usb_Adapter> Adapter(int slot);

    // Where a scan finds devices and where their slots are remembered; by
    // default the system's serial ports and Slot_Memory::Default_Path().
    using Device_Lister = std::function<std::vector<Found_Device>()>;
    void Use_Devices(Device_Lister lister, const std::string& memory_path);

    // Opens the device a slot names, by the path it leads to: a device
    // another program holds (by any name) or that is no serial device is
    // refused before its line is touched.
    bool Open(int slot, const std::string& settings, std::string& reason) override;
    Open_Failure Last_Open_Failure() const override { return Failure_; }
    void Close() override;
    bool Is_Open() const override;
    bool Write(const std::string& text) override;
    std::string Read_All() override;
    void Read_All_Into(std::string& text) override;
    void Discard_Input() override;
    bool Exists(int slot) override;
    std::string Describe(int slot) override;
    std::string Latency_Advice(int slot) override;
    // Blocks on the descriptor (on Windows: the line's event) up to the time
    // given; what came is taken as Take_Input takes it.
    Input_Wait Wait_For_Input(int timeout_ms) override;

    // On Windows: the event (a HANDLE) set when input has come or the line
    // failed, for the same wait; null when no port is open.
    void* Ready_Event() const;
    // Reads what the driver holds for the open port, straight from its
    // descriptor (on Windows: what the line's worker read), and tells the
    // receive handler as a readyRead would; a port that has hung up is closed
    // and reported as an error.
    void Take_Input();

    // How often a port error closed the port (each is reported once to the
    // receive handler as Serial_Event::Error).
    int Error_Count() const { return Error_Count_; }

    // What the driver said to the low-latency request at the last open.
    const Low_Latency_Result& Low_Latency() const { return Low_Latency_; }
    // Replaces the ioctl call the low-latency request goes through (tests).
    void Set_Serial_Ioctl(Serial_Ioctl call) { Ioctl_ = std::move(call); }
    // Whether the tty hands over whole reply lines (else single characters).
    bool Reply_Lines() const { return Reply_Lines_; }

  private:
    // Opens the device itself and locks it (flock); false, with Failure_ and
    // the reason set, when it is another program's or no serial device.
    bool Claim_Device(const std::string& device, std::string& reason);
    // Puts the line's termios back as Claim_Device found it, then lets the
    // device go.
    void Release_Device();
    // The device a mapped slot names now: its path, or the node of the USB
    // adapter it names (empty, with why, when that is not plugged in).
    std::string Mapped_Device(const std::string& mapped, std::string* why = nullptr) const;
    // What Open opens for COM slot `slot`: its device (mapped or the slot's
    // own) and the line settings; false, with why in `reason`, when there is
    // none or the settings are not a line's.
    bool Port_Of_Slot(int slot, const std::string& settings, std::string& port, Line_Settings& line,
                      std::string& reason);
    void Tune_Open_Port();
    void On_Ready_Read();
    void On_Error(int error);

    Event_Handler Handler_;
    Open_Failure Failure_ = Open_Failure::None;
    int Lock_Fd_ = -1; // the device, open and locked while the port is (not on Windows)
    Found_Line_Settings Found_Settings_; // the line's termios as the open found it
    bool Opening_ = false;
    bool Closing_ = false;
    int Error_Count_ = 0;
    Low_Latency_Result Low_Latency_;
    Serial_Ioctl Ioctl_ = System_Serial_Ioctl;
    bool Reply_Lines_ = false;
    std::string Taken_;     // read by Take_Input, not yet handed over by Read_All
    int Fd_ = -1;           // the open port's descriptor
    bool Queued_ = false;   // QSerialPort holds output of a write the driver could not take
    bool Qt_Input_ = false; // QSerialPort has said readyRead since its input was last read
#ifdef _WIN32
    std::unique_ptr<Com_Line> Line_;
#else
    std::unique_ptr<QSerialPort> Port_;
#endif
    std::map<int, std::string> Mapped_;
    std::map<int, std::string> Detected_;
    std::map<int, std::string> Detected_By_Id_;
    Device_Lister Lister_;
    std::unique_ptr<Slot_Memory> Memory_;
};

} // namespace orvane
