// The serial port on Windows: the COM port a slot names, opened exclusively
// and driven by a Com_Line's worker; what it reads reaches the receive handler
// on the port's own thread, as a readyRead would. Nothing of the Linux tty
// (flock, termios, low latency, descriptors) is here.
#include "qtport/qt_serial_port.h"

#ifdef _WIN32

#include "qtport/com_line.h"
#include "qtport/com_ports.h"
#include "qtport/line_settings.h"
#include "qtport/serial_paths.h"

#include <QMetaObject>
#include <QPointer>

#include <windows.h>

#include <utility>

namespace orvane {

// Windows has no dialout group; the name is kept for the front ends.
const char* const Dialout_Hint = "";

Qt_Serial_Port::Qt_Serial_Port(QObject* parent) : QObject(parent) {}

Qt_Serial_Port::~Qt_Serial_Port() {
    Line_.reset();
}

bool Qt_Serial_Port::Open(int slot, const std::string& settings, std::string& reason) {
    reason.clear();
    Close();
    Failure_ = Open_Failure::Other;
    std::string port;
    Line_Settings line;
    if (!Port_Of_Slot(slot, settings, port, line, reason)) return false;
    unsigned long error = 0;
    std::string system_reason;
    Line_ = Com_Line::Open(com_ports::Device_Path(port), line, error, system_reason);
    if (!Line_) {
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
            // Windows gives a COM port to one program at a time: the refusal
            // says nothing of who has it.
            Failure_ = Open_Failure::In_Use;
            reason.clear();
        } else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            reason = port + ": there is no such COM port.";
        } else {
            reason = port + ": " + system_reason + ".";
        }
        return false;
    }
    // The worker's notices come to this object's thread; one that arrives
    // after the line was closed or opened again finds another line, or none.
    // A port nobody handles events of (a caller that waits on it itself) is
    // told nothing: its thread runs no event loop that would take them.
    Com_Line* const opened = Line_.get();
    QPointer<Qt_Serial_Port> self(this);
    if (!Handler_) {
        Line_->Start([] {}, [] {});
    } else {
        Line_->Start(
            [self, opened] {
                QMetaObject::invokeMethod(
                    self,
                    [self, opened] {
                        // Pump_Events may have taken it already (Take_Input).
                        if (self && self->Line_.get() == opened && opened->Has_Input())
                            self->On_Ready_Read();
                    },
                    Qt::QueuedConnection);
            },
            [self, opened] {
                QMetaObject::invokeMethod(
                    self,
                    [self, opened] {
                        if (self && self->Line_.get() == opened) self->On_Error(1);
                    },
                    Qt::QueuedConnection);
            });
    }
    Low_Latency_ = {};
    Reply_Lines_ = false;
    Failure_ = Open_Failure::None;
    return true;
}

bool Qt_Serial_Port::Claim_Device(const std::string& device, std::string& reason) {
    (void)device;
    (void)reason;
    return true; // the exclusive open claims it
}

void Qt_Serial_Port::Release_Device() {}

void Qt_Serial_Port::Tune_Open_Port() {}

void Qt_Serial_Port::Close() {
    Taken_.clear();
    Qt_Input_ = false;
    Closing_ = true;
    Line_.reset();
    Closing_ = false;
}

bool Qt_Serial_Port::Is_Open() const {
    return Line_ && !Line_->Failed();
}

bool Qt_Serial_Port::Write(const std::string& text) {
    if (!Line_) return false;
    if (Line_->Write(text)) return true;
    On_Error(1);
    return false;
}

std::string Qt_Serial_Port::Read_All() {
    std::string data = std::exchange(Taken_, {});
    if (Line_) Line_->Take(data);
    Qt_Input_ = false;
    return data;
}

void Qt_Serial_Port::Read_All_Into(std::string& text) {
    text += Taken_;
    Taken_.clear();
    if (Line_) Line_->Take(text);
    Qt_Input_ = false;
}

void* Qt_Serial_Port::Ready_Event() const {
    return Line_ ? Line_->Ready_Event() : nullptr;
}

void Qt_Serial_Port::Take_Input() {
    if (!Line_) return;
    if (Line_->Failed()) {
        On_Error(1);
        return;
    }
    const std::size_t before = Taken_.size();
    Line_->Take(Taken_);
    if (Taken_.size() > before && Handler_) Handler_(Serial_Event::Receive);
}

Input_Wait Qt_Serial_Port::Wait_For_Input(int timeout_ms) {
    if (!Taken_.empty() || !Line_) return Input_Wait::Ready;
    if (!Line_->Has_Input() && !Line_->Failed())
        WaitForSingleObject(static_cast<HANDLE>(Line_->Ready_Event()),
                            timeout_ms < 0 ? 0 : static_cast<DWORD>(timeout_ms));
    if (!Line_->Has_Input() && !Line_->Failed()) return Input_Wait::Timed_Out;
    // Input, or a failed line: Take_Input takes it, or closes the port.
    Take_Input();
    return Input_Wait::Ready;
}

void Qt_Serial_Port::Discard_Input() {
    Taken_.clear();
    Qt_Input_ = false;
    if (Line_) Line_->Discard();
}

void Qt_Serial_Port::On_Ready_Read() {
    Qt_Input_ = true;
    if (Handler_) Handler_(Serial_Event::Receive);
}

void Qt_Serial_Port::On_Error(int error) {
    if (error == 0 || Opening_ || Closing_ || !Line_) return;
    // The line failed (the cable was pulled): close it, and tell the logic once.
    Line_.reset();
    Taken_.clear();
    Qt_Input_ = false;
    ++Error_Count_;
    if (Handler_) Handler_(Serial_Event::Error);
}

} // namespace orvane

#endif
