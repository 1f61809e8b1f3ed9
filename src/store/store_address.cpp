/*
 * Turns the name of a station database into its parts, and supplies or checks station names.
 * Parse_Store picks the engine by prefix and hands server names to a parser that cuts the text at
 * its separators first and decodes percent escapes afterwards, so an escaped separator stays part
 * of its value. Results are built in a local address and copied out only on success, so a refused
 * name leaves the caller's address as it was.
 */
#include "store/store_address.h"

#include <QString>
#include <QSysInfo>

#include <algorithm>
#include <charconv>

namespace orvane::store {

namespace {

constexpr std::string_view Password_Home =
    "a password never goes into the store's name (nor onto the command line or into a job "
    "file): put it in ~/.pgpass (or the file PGPASSFILE names), or in PGPASSWORD";

// Gives -1 for a character that is no hex digit; both cases of letter are accepted.
int Hex_Value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%2Ftmp" -> "/tmp"; false for a '%' without two hex digits after it.
bool Percent_Decode(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%2F" has size 3 and passes at i = 0, while "%2"
        // has size 2 and is refused.
        if (i + 2 >= text.size()) return false;
        const int high = Hex_Value(text[i + 1]), low = Hex_Value(text[i + 2]);
        if (high < 0 || low < 0) return false;
        // For "%2F" this is 2 * 16 + 15 = 47, the '/'. The index then moves two on and the loop's
        // own step takes it past the last digit.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// Expects a text that contains "://", which Parse_Store has checked. On false the address may be
// partly filled.
bool Parse_Postgresql(std::string_view text, Store_Address& address, std::string& error) {
    const std::string given(text);
    // Repeats the given name in the message, which is why the two password refusals below write
    // `error` themselves.
    const auto fail = [&](const std::string& why) {
        error = "--store " + given + ": " + why +
                " (the form is postgresql://[user@]host[:port]/dbname, or "
                "postgresql://[user@]/dbname?host=/socket/dir)";
        return false;
    };
    std::string_view rest = text.substr(text.find("://") + 3);
    std::string_view query;
    // The query is cut off before the first '/' is looked for, so the slashes of a socket folder
    // in host= aren't taken for the start of the database name.
    if (const auto mark = rest.find('?'); mark != std::string_view::npos) {
        query = rest.substr(mark + 1);
        rest = rest.substr(0, mark);
    }
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos || slash + 1 >= rest.size())
        return fail("no database named");
    std::string_view authority = rest.substr(0, slash);
    if (!Percent_Decode(rest.substr(slash + 1), address.Database))
        return fail("a '%' without two hex digits");
    // Checked after decoding, so an escaped slash ("a%2Fb") is refused like a plain one.
    if (address.Database.find('/') != std::string::npos) return fail("a database name has no '/'");
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        // Looks at the text before decoding: "ann:x" is refused as holding a password, while
        // "ann%3Ax" is the user "ann:x".
        if (user.find(':') != std::string_view::npos) {
            error =
                "--store: the connection string holds a password; " + std::string(Password_Home);
            return false;
        }
        if (!Percent_Decode(user, address.User)) return fail("a '%' without two hex digits");
        authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    if (const auto colon = authority.rfind(':');
        colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
        host = authority.substr(0, colon);
        const std::string_view port = authority.substr(colon + 1);
        // from_chars stops at the first character that is no digit, so `end` must reach the end of
        // the port: "5433" passes, "54x" stops early, and 70000 fails the range.
        const auto [end, bad] =
            std::from_chars(port.data(), port.data() + port.size(), address.Port);
        if (port.empty() || bad != std::errc{} || end != port.data() + port.size() ||
            address.Port < 1 || address.Port > 65535)
            return fail("the port '" + std::string(port) + "' is no number from 1 to 65535");
    }
    if (!Percent_Decode(host, address.Host)) return fail("a '%' without two hex digits");
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // Without an '&' the rest becomes empty and the loop ends after this pair. A pair without
        // '=' gets an empty value, so a bare "host" is refused below.
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        const auto eq = pair.find('=');
        const std::string_view key = pair.substr(0, eq);
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        if (key == "password") {
            error =
                "--store: the connection string holds a password; " + std::string(Password_Home);
            return false;
        }
        if (key != "host") return fail("unknown parameter '" + std::string(key) + "' (only host)");
        if (!Percent_Decode(value, address.Host) || address.Host.empty())
            return fail("host= needs a host or the folder of the server's socket");
    }
    // Tested last because the host may come from either place.
    if (address.Host.empty()) return fail("no host named");
    return true;
}

} // namespace

bool Parse_Store(std::string_view text, Store_Address& address, std::string& error) {
    Store_Address out;
    out.Text = std::string(text);
    if (text.substr(0, 7) == "sqlite:") {
        out.Kind = Store_Address::Engine::Sqlite;
        out.Path = std::string(text.substr(7));
        if (out.Path.substr(0, 2) == "//") out.Path = out.Path.substr(2); // sqlite:///var/x.db
        if (out.Path.empty()) {
            error = "--store sqlite: needs the database file: sqlite:PATH";
            return false;
        }
        address = out;
        return true;
    }
    if (text.substr(0, 13) == "postgresql://" || text.substr(0, 11) == "postgres://") {
#ifdef _WIN32
        // Qt for Windows is built without a PostgreSQL client library.
        error = "--store " + std::string(text) +
                ": this build keeps station databases in SQLite only (--store sqlite:PATH)";
        return false;
#endif
        out.Kind = Store_Address::Engine::Postgresql;
        if (!Parse_Postgresql(text, out, error)) return false;
        address = out;
        return true;
    }
    error = "--store " + std::string(text) +
            ": not a station database (sqlite:PATH, or postgresql://[user@]host[:port]/dbname)";
    return false;
}

std::string Default_Station() {
    std::string name = QSysInfo::machineHostName().toStdString();
    // Falls back to a fixed word, so the name is never empty even when the system reports no host
    // name.
    return name.empty() ? "station" : name;
}

std::string Check_Station(std::string_view name) {
    if (name.empty() || name.find_first_not_of(" \t") == std::string_view::npos)
        return "--station needs a name";
    if (name.size() > 64) return "--station: a name of at most 64 characters";
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // count as a control character.
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return "--station: a name without control characters";
    return {};
}

} // namespace orvane::store
