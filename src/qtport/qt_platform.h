#pragma once
// The Qt side of the logic's platform: the serial port (QSerialPort behind COM
// slots 1..8), the free-running one-second tick, Pump_Events and the clock. The
// window and the command line both use it.

#include "core/app_state.h"
#include "link/serial_port.h"
#include "qtport/serial_tuning.h"
#include "qtport/slot_memory.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QSerialPort;
class QProcess;

namespace orvane {

// Added to the reason of a port that can't be opened for lack of permission.
extern const char* const Dialout_Hint;

// COM slots on Linux: the serial devices found by a scan fill COM-1 upward (USB
// adapters first, ttyUSB* and ttyACM*, then the rest, each group in name order),
// and each keeps the slot it was first given while it comes and goes (see
// Slot_Memory); a mapped slot (--com N=PATH) names any tty path and takes
// precedence. On Windows a slot n is the port COMn.
class Qt_Serial_Port : public QObject, public Serial_Port {
    Q_OBJECT
  public:
    explicit Qt_Serial_Port(QObject* parent = nullptr);
    ~Qt_Serial_Port() override;

    // The receive handler of this app gets every serial event.
    void Attach(App* app) { App_ = app; }

    // --com N=PATH. Answers false for a slot outside 1..8.
    bool Map_Slot(int slot, const std::string& path);
    // The slot a path is mapped to, or 0.
    int Slot_Of(const std::string& path) const;
    // The lowest slot that has no device (mapped or detected), or 0.
    int First_Free_Slot();
    // Re-reads the detected devices (called by Exists(1) during a scan too).
    void Detect_Devices();
    // The /dev/serial/by-id name of the device detected in a slot, or empty.
    std::string Stable_Name(int slot) const;
    // Devices found that no slot could take: all eight are remembered for others.
    std::vector<std::string> Unplaced_Devices() const;

    // Where a scan finds devices and where their slots are remembered; by
    // default the system's serial ports and Slot_Memory::Default_Path().
    using Device_Lister = std::function<std::vector<Found_Device>()>;
    void Use_Devices(Device_Lister lister, const std::string& memory_path);

    bool Open(int slot, const std::string& settings, std::string& reason) override;
    void Close() override;
    bool Is_Open() const override;
    bool Write(const std::string& text) override;
    std::string Read_All() override;
    bool Exists(int slot) override;
    std::string Describe(int slot) override;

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
    void Tune_Open_Port();
    void On_Ready_Read();
    void On_Error(int error);

    App* App_ = nullptr;
    bool Opening_ = false;
    bool Closing_ = false;
    int Error_Count_ = 0;
    Low_Latency_Result Low_Latency_;
    Serial_Ioctl Ioctl_ = System_Serial_Ioctl;
    bool Reply_Lines_ = false;
    std::unique_ptr<QSerialPort> Port_;
    std::map<int, std::string> Mapped_;
    std::map<int, std::string> Detected_;
    std::map<int, std::string> Detected_By_Id_;
    Device_Lister Lister_;
    std::unique_ptr<Slot_Memory> Memory_;
};

// The tick, Pump_Events and the clock.
class Qt_Event_Platform : public QObject {
    Q_OBJECT
  public:
    explicit Qt_Event_Platform(App* app = nullptr, QObject* parent = nullptr);
    void Attach(App* app) { App_ = app; }
    // Starts the free-running one-second tick (calls On_Tick).
    void Start_Tick();
    // Runs pending events once; when none is pending, sleeps until one comes.
    void Pump_Events();
    std::int64_t Now_Ms() const;
    void Wake_At(std::int64_t ms);
    QTimer* Tick_Timer() { return &Tick_; }

  private:
    App* App_ = nullptr;
    QTimer Tick_;
    QTimer Wake_;
    QElapsedTimer Clock_;
};

// Runs orvane-board-sim as a child process for --simulate: starts it with the
// chip given, reads the device path it prints, and ends it when destroyed.
class Simulated_Board {
  public:
    Simulated_Board() = default;
    ~Simulated_Board();
    Simulated_Board(const Simulated_Board&) = delete;
    Simulated_Board& operator=(const Simulated_Board&) = delete;
    // Looks for orvane-board-sim beside the running program, then on PATH.
    // False with a reason when it can't be started.
    bool Start(const std::string& chip, std::string& reason,
               const std::vector<std::string>& extra_args = {});
    const std::string& Device_Path() const { return Path_; }
    bool Running() const;
    // Ends the simulator (SIGTERM, then SIGKILL) and waits for it.
    void Stop();
    // The simulator's program file, or empty when there is none.
    static std::string Find_Program();

  private:
    QProcess* Process_ = nullptr;
    std::string Path_;
};

} // namespace orvane
