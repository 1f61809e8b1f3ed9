#include "qtport/com_line.h"

#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace orvane {

namespace {

// How long the worker waits for a reply's first character after a write
// before it goes back to looking every Idle_Ms (a board may take long, as it
// does to erase a chip).
constexpr unsigned long Reply_Wait_Ms = 100;
constexpr auto Idle_Ms = std::chrono::milliseconds(5);
// A write that the driver does not take in this time has failed.
constexpr unsigned long Write_Timeout_Ms = 3000;

std::wstring Wide(const std::string& text) {
    std::wstring wide;
    for (const char c : text)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

std::string Error_Text(unsigned long error) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    for (DWORD i = 0; i < n; ++i)
        text += buffer[i] < 128 ? static_cast<char>(buffer[i]) : '?';
    if (buffer) LocalFree(buffer);
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "Windows error " + std::to_string(error);
    return text;
}

BYTE Parity_Of(Line_Settings::Parity parity) {
    switch (parity) {
    case Line_Settings::Parity::Even:
        return EVENPARITY;
    case Line_Settings::Parity::Odd:
        return ODDPARITY;
    case Line_Settings::Parity::Mark:
        return MARKPARITY;
    case Line_Settings::Parity::Space:
        return SPACEPARITY;
    case Line_Settings::Parity::None:
        break;
    }
    return NOPARITY;
}

BYTE Stop_Bits_Of(Line_Settings::Stop_Bits stop) {
    switch (stop) {
    case Line_Settings::Stop_Bits::One_And_Half:
        return ONE5STOPBITS;
    case Line_Settings::Stop_Bits::Two:
        return TWOSTOPBITS;
    case Line_Settings::Stop_Bits::One:
        break;
    }
    return ONESTOPBIT;
}

} // namespace

std::unique_ptr<Com_Line> Com_Line::Open(const std::string& device, const Line_Settings& settings,
                                         unsigned long& error, std::string& reason) {
    error = 0;
    reason.clear();
    // No sharing: Windows gives a COM port to one program at a time.
    HANDLE handle = CreateFileW(Wide(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        reason = Error_Text(error);
        return nullptr;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    COMMTIMEOUTS timeouts{};
    timeouts.WriteTotalTimeoutConstant = Write_Timeout_Ms;
    bool ok = GetCommState(handle, &dcb) != 0;
    if (ok) {
        dcb.BaudRate = static_cast<DWORD>(settings.Baud);
        dcb.ByteSize = static_cast<BYTE>(settings.Data_Bits);
        dcb.Parity = Parity_Of(settings.Parity_Bit);
        dcb.StopBits = Stop_Bits_Of(settings.Stop);
        dcb.fBinary = TRUE;
        dcb.fParity = settings.Parity_Bit != Line_Settings::Parity::None;
        // No flow control of any kind; the lines stay raised.
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        ok = SetCommState(handle, &dcb) != 0 && SetCommTimeouts(handle, &timeouts) != 0;
    }
    if (!ok) {
        error = GetLastError();
        reason = "the port's settings were refused: " + Error_Text(error);
        CloseHandle(handle);
        return nullptr;
    }
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    std::unique_ptr<Com_Line> line(new Com_Line(handle));
    if (!line->Read_Wait(Reply_Wait_Ms)) {
        error = GetLastError();
        reason = "the port's time-outs were refused: " + Error_Text(error);
        return nullptr;
    }
    return line;
}

Com_Line::Com_Line(void* handle)
    : Handle_(handle), Ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

Com_Line::~Com_Line() {
    {
        std::lock_guard lock(Mutex_);
        Stop_ = true;
    }
    Wake_.notify_all();
    if (Worker_.joinable()) Worker_.join();
    CloseHandle(static_cast<HANDLE>(Handle_));
    if (Ready_) CloseHandle(static_cast<HANDLE>(Ready_));
}

void Com_Line::Start(Notice input, Notice failure) {
    Input_ = std::move(input);
    Failure_ = std::move(failure);
    Worker_ = std::thread([this] { Run(); });
}

bool Com_Line::Write(const std::string& text) {
    if (Failed_) return false;
    {
        std::lock_guard lock(Mutex_);
        Out_ += text;
    }
    Wake_.notify_all();
    return true;
}

void Com_Line::Take(std::string& text) {
    std::lock_guard lock(Mutex_);
    text += In_;
    In_.clear();
    Told_ = false;
    if (Ready_ && !Failed_) ResetEvent(static_cast<HANDLE>(Ready_));
}

bool Com_Line::Has_Input() {
    std::lock_guard lock(Mutex_);
    return !In_.empty();
}

void Com_Line::Discard() {
    std::lock_guard lock(Mutex_);
    In_.clear();
    Told_ = false;
    Purge_ = true;
}

bool Com_Line::Read_Wait(unsigned long wait_ms) {
    if (wait_ms == Read_Wait_Ms_) return true;
    // A read asks for what the driver holds, or for one character when it
    // holds none: it answers as soon as it has them, or after the constant.
    // (The MAXDWORD forms that answer with whatever has come are not kept to
    // by every driver: wine's waits the whole constant.)
    COMMTIMEOUTS timeouts{};
    timeouts.ReadTotalTimeoutConstant = wait_ms;
    timeouts.WriteTotalTimeoutConstant = Write_Timeout_Ms;
    if (SetCommTimeouts(static_cast<HANDLE>(Handle_), &timeouts) == 0) return false;
    Read_Wait_Ms_ = wait_ms;
    return true;
}

void Com_Line::Fail() {
    Failed_ = true;
    if (Ready_) SetEvent(static_cast<HANDLE>(Ready_));
    if (Failure_) Failure_();
}

void Com_Line::Run() {
    const HANDLE handle = static_cast<HANDLE>(Handle_);
    bool awaiting = false; // a reply's end has not come yet
    std::string out;
    char buffer[512];
    for (;;) {
        bool purge = false;
        {
            std::unique_lock lock(Mutex_);
            auto due = [this] { return Stop_ || !Out_.empty() || Purge_; };
            if (!awaiting) Wake_.wait_for(lock, Idle_Ms, due);
            if (Stop_) return;
            out.swap(Out_);
            purge = std::exchange(Purge_, false);
        }
        if (purge) PurgeComm(handle, PURGE_RXCLEAR);
        std::size_t done = 0;
        while (done < out.size()) {
            DWORD written = 0;
            if (WriteFile(handle, out.data() + done, static_cast<DWORD>(out.size() - done),
                          &written, nullptr) == 0 ||
                written == 0) {
                Fail();
                return;
            }
            done += written;
        }
        if (!out.empty()) awaiting = true;
        out.clear();
        DWORD errors = 0;
        COMSTAT status{};
        if (ClearCommError(handle, &errors, &status) == 0) {
            Fail();
            return;
        }
        DWORD want = std::min<DWORD>(status.cbInQue, sizeof buffer);
        if (want == 0 && !awaiting) continue; // nothing came, nothing awaited
        DWORD got = 0;
        if (ReadFile(handle, buffer, std::max<DWORD>(want, 1), &got, nullptr) == 0) {
            Fail();
            return;
        }
        if (got == 0) {
            // Nothing came: the board takes its time. A line begun is handed
            // over as it is.
            awaiting = false;
            Hand_Over();
            continue;
        }
        const char last = buffer[got - 1];
        awaiting = last != '\r' && last != '\n'; // the rest of the line is on its way
        {
            std::lock_guard lock(Mutex_);
            In_.append(buffer, got);
        }
        // Whole lines: the port's thread wakes once a reply, not once a
        // character.
        if (!awaiting) Hand_Over();
    }
}

void Com_Line::Hand_Over() {
    bool tell = false;
    {
        std::lock_guard lock(Mutex_);
        if (In_.empty()) return;
        tell = !std::exchange(Told_, true);
        if (Ready_) SetEvent(static_cast<HANDLE>(Ready_));
    }
    if (tell && Input_) Input_();
}

} // namespace orvane

#endif
