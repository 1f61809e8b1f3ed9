#include "qtport/com_ports.h"

#include <algorithm>
#include <cctype>

#ifdef _WIN32
#include <QSerialPortInfo>
#include <windows.h>

#include <mutex>
#include <set>
#endif

namespace orvane::com_ports {

namespace {

constexpr const char* Device_Prefix = "\\\\.\\";

std::string Without_Prefix(const std::string& name) {
    const std::string prefix = Device_Prefix;
    return name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
}

} // namespace

std::string Slot_Port(int slot) {
    return "COM" + std::to_string(slot);
}

int Port_Number(const std::string& name) {
    const std::string bare = Without_Prefix(name);
    if (bare.size() < 4 || bare.size() > 6) return 0;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(bare[i])) != "COM"[i]) return 0;
    int number = 0;
    for (std::size_t i = 3; i < bare.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(bare[i])) == 0) return 0;
        number = number * 10 + (bare[i] - '0');
    }
    return number > 0 && bare[3] != '0' ? number : 0;
}

std::string Port_Name(const std::string& name) {
    const int number = Port_Number(name);
    return number > 0 ? Slot_Port(number) : name;
}

std::string Device_Path(const std::string& name) {
    if (name.rfind(Device_Prefix, 0) == 0) return name;
    return Device_Prefix + Port_Name(name);
}

#ifdef _WIN32

namespace {

// The ports QSerialPortInfo finds (SetupAPI and the registry); one scan at a
// time, as boards on threads of their own may ask together.
QList<QSerialPortInfo> Listed_Ports() {
    static std::mutex one_at_a_time;
    std::lock_guard lock(one_at_a_time);
    return QSerialPortInfo::availablePorts();
}

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// A DOS device name the system knows (a COM port wine maps to a Unix device
// is one, listed or not).
bool Dos_Device(const std::string& name) {
    wchar_t target[1024];
    return QueryDosDeviceW(Wide(name).c_str(), target, 1024) != 0;
}

} // namespace

bool Exists(const std::string& name) {
    const std::string port = Port_Name(name);
    if (Port_Number(port) == 0) return false;
    if (Dos_Device(port)) return true;
    for (const QSerialPortInfo& info : Listed_Ports())
        if (info.portName().compare(QString::fromStdString(port), Qt::CaseInsensitive) == 0)
            return true;
    // Neither lists it (wine's ports made after the prefix started): the
    // device opens without access to its data, or is held by another program.
    const HANDLE handle =
        CreateFileW(Wide(Device_Path(port)).c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return true;
    }
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

std::vector<std::string> Available() {
    std::set<int> numbers;
    for (const QSerialPortInfo& info : Listed_Ports())
        if (const int n = Port_Number(info.portName().toStdString()); n > 0) numbers.insert(n);
    // Every DOS device name: the COM ports among them.
    std::wstring names(1 << 16, L'\0');
    const DWORD length = QueryDosDeviceW(nullptr, names.data(), static_cast<DWORD>(names.size()));
    for (std::size_t at = 0; at < length && names[at] != L'\0';) {
        const std::size_t end = names.find(L'\0', at);
        std::string name;
        for (std::size_t i = at; i < end; ++i)
            name += names[i] < 128 ? static_cast<char>(names[i]) : '?';
        if (const int n = Port_Number(name); n > 0) numbers.insert(n);
        at = end + 1;
    }
    std::vector<std::string> ports;
    for (const int n : numbers)
        ports.push_back(Slot_Port(n));
    return ports;
}

std::vector<Usb_Adapter> Usb_Adapters() {
    std::vector<Usb_Adapter> adapters;
    auto hex = [](quint16 id) { return QString("%1").arg(id, 4, 16, QChar('0')).toStdString(); };
    for (const QSerialPortInfo& info : Listed_Ports()) {
        if (!info.hasVendorIdentifier() && info.serialNumber().isEmpty()) continue;
        Usb_Adapter a;
        a.Device = Port_Name(info.portName().toStdString());
        if (info.hasVendorIdentifier()) a.Vendor_Id = hex(info.vendorIdentifier());
        if (info.hasProductIdentifier()) a.Product_Id = hex(info.productIdentifier());
        a.Serial = info.serialNumber().toStdString();
        a.Manufacturer = info.manufacturer().toStdString();
        a.Product = info.description().toStdString();
        adapters.push_back(std::move(a));
    }
    std::sort(adapters.begin(), adapters.end(), [](const Usb_Adapter& x, const Usb_Adapter& y) {
        return Port_Number(x.Device) < Port_Number(y.Device);
    });
    return adapters;
}

#endif

} // namespace orvane::com_ports
