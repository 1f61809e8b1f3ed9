/*
 * Wraps another port and writes its traffic to a log as readable lines. Each call is passed to the
 * inner port, and without a log function nothing else happens. Received bytes collect in Partial_
 * until a carriage return completes a line; closing or discarding logs what is left, marked as
 * such.
 */
#include "operations/logging_port.h"

#include "operations/port_select.h"

namespace orvane {

// Keeps each log entry on one line: control and non-ASCII bytes become escapes, so byte 0x1B
// appears as \x1B.
std::string Visible(std::string_view text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0xF];
        } else
            out += static_cast<char>(c);
    }
    return out;
}

bool Logging_Port::Open(int slot, const std::string& settings, std::string& reason) {
    const bool ok = Inner_.Open(slot, settings, reason);
    if (!Log_) return ok;
    const std::string device = Inner_.Describe(slot);
    const std::string words = Port_Failure_Words({Inner_.Last_Open_Failure(), reason});
    const std::string why = !words.empty() ? words : reason;
    Log_("-- open COM-" + std::to_string(slot) + (device.empty() ? "" : " (" + device + ")") + " " +
         settings + (ok ? "" : ": failed" + (why.empty() ? "" : ": " + why)));
    // Leftovers of an earlier connection must not join the first reply of this one.
    Partial_.clear();
    return ok;
}

void Logging_Port::Close() {
    if (!Log_) {
        Inner_.Close();
        return;
    }
    if (!Partial_.empty()) Log_("<- " + Visible(Partial_) + " (incomplete)");
    Partial_.clear();
    if (Inner_.Is_Open()) Log_("-- close");
    Inner_.Close();
}

bool Logging_Port::Write(const std::string& text) {
    if (!Log_) return Inner_.Write(text);
    std::string shown = text;
    // Only the logged copy loses its line end; the port still gets the full text.
    if (!shown.empty() && shown.back() == '\r') shown.pop_back();
    const bool ok = Inner_.Write(text);
    Log_("-> " + Visible(shown) + (ok ? "" : " (write failed)"));
    return ok;
}

void Logging_Port::Discard_Input() {
    if (!Log_) {
        Inner_.Discard_Input();
        return;
    }
    // Reads what is waiting first, so the input about to be dropped still reaches the log.
    Read_All();
    if (!Partial_.empty()) Log_("<- " + Visible(Partial_) + " (discarded)");
    Partial_.clear();
    Inner_.Discard_Input();
}

void Logging_Port::Read_All_Into(std::string& text) {
    if (!Log_) {
        Inner_.Read_All_Into(text);
        return;
    }
    text += Read_All();
}

std::string Logging_Port::Read_All() {
    if (!Log_) return Inner_.Read_All();
    std::string data = Inner_.Read_All();
    // Replies may arrive in pieces: "3A" and then "FF\r" give one entry, "3AFF". The caller still
    // gets the raw data of this read only.
    Partial_ += data;
    std::size_t cr;
    while ((cr = Partial_.find('\r')) != std::string::npos) {
        Log_("<- " + Visible(Partial_.substr(0, cr)));
        Partial_.erase(0, cr + 1);
    }
    return data;
}

} // namespace orvane
