/*
 * Turns the --serial text into a field description, converts numbers to and from that field's
 * bytes, reads and writes the state text, and runs the pool that gives numbers to units.
 * Largest_Serial sets the limit that parsing, encoding and the pool check against. In the pool,
 * Take moves a number from next or free to pending; from there Passed or Spent removes it for
 * good, or Failed returns it to free. These changes are made on a copy of the state, stored, and
 * only then adopted.
 */
#include "production/serial_numbers.h"

#include "base/hex_text.h"
#include "base/intel_hex.h"

#include <algorithm>
#include <charconv>

namespace orvane::production {

namespace {

constexpr std::string_view State_Heading = "orvane-cli serial numbers";

struct Format_Name {
    Serial_Format Format;
    std::string_view Name;
    // The limits keep a format's largest number within 64 bits: 19 ASCII digits reach 10^19 - 1,
    // below 2^64 at about 1.8 * 10^19, while a twentieth digit could overflow. BCD packs two
    // digits into a byte, so nine bytes is its most.
    int Max_Length; // bytes
};
constexpr Format_Name Format_Names[] = {
    {Serial_Format::Big_Endian, "be", 8},
    {Serial_Format::Little_Endian, "le", 8},
    {Serial_Format::Bcd, "bcd", 9}, // 18 digits
    {Serial_Format::Ascii, "ascii", 19},
};

const Format_Name& Name_Of(Serial_Format format) {
    for (const auto& f : Format_Names)
        if (f.Format == format) return f;
    return Format_Names[0];
}

// The whole text must be digits of the base: a sign, a blank or a value past 64 bits fails. A 0x
// prefix means hex whatever the flag says, so decimal 10 is ten but 0x10 is sixteen.
bool Parse_Number(std::string_view text, std::uint64_t& value, bool hex) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        hex = true;
    }
    if (text.empty()) return false;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, hex ? 16 : 10);
    return error == std::errc{} && end == text.data() + text.size();
}

// Empty parts are kept, so a::b gives three and an empty text gives one. The parts are views into
// the text and last only as long as it does.
std::vector<std::string_view> Split(std::string_view text, char mark) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(mark, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

std::uint64_t Power(std::uint64_t base, int exponent) {
    std::uint64_t value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= base;
    return value;
}

} // namespace

// The format is settled before LEN is checked, since the longest length depends on it, and both
// before START, since Largest_Serial needs them. The caller's field is written only at the end, so
// a refused text leaves it alone.
bool Parse_Serial_Field(std::string_view text, Serial_Field& field, std::string& error) {
    const auto parts = Split(text, ':');
    auto fail = [&](std::string why) {
        error = "--serial " + std::string(text) + ": " + why +
                " (the form is ADDR:LEN:START[:STEP][:FORMAT], such as 0x1FF0:4:1000:1:be)";
        return false;
    };
    if (parts.size() < 3 || parts.size() > 5) return fail("wrong number of fields");
    Serial_Field out;
    std::uint64_t value = 0;
    if (!Parse_Number(parts[0], value, true) || value > 0xFFFF)
        return fail("ADDR must be a hex address from 0 to FFFF");
    out.Address = static_cast<int>(value);
    const std::string_view format = parts.size() == 5 ? parts[4] : std::string_view{};
    const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // 1FF0:4:1000:le is read again as 1FF0:4:1000:1:le. The second call has five parts, so it
    // can't come back here.
    if (parts.size() == 4 && !parts[3].empty() && is_letter(parts[3].front())) {
        // A fourth field that is a word is the format; anything else is a step.
        return Parse_Serial_Field(std::string(parts[0]) + ":" + std::string(parts[1]) + ":" +
                                      std::string(parts[2]) + ":1:" + std::string(parts[3]),
                                  field, error);
    }
    if (!format.empty()) {
        const auto it = std::find_if(std::begin(Format_Names), std::end(Format_Names),
                                     [&](const Format_Name& f) { return f.Name == format; });
        if (it == std::end(Format_Names))
            return fail("FORMAT must be be, le, bcd or ascii, not '" + std::string(format) + "'");
        out.Format = it->Format;
    }
    const int max_length = Name_Of(out.Format).Max_Length;
    if (!Parse_Number(parts[1], value, false) || value < 1 ||
        value > static_cast<std::uint64_t>(max_length))
        return fail("LEN must be 1 to " + std::to_string(max_length) + " for " +
                    std::string(Name_Of(out.Format).Name));
    out.Length = static_cast<int>(value);
    // The last byte is what counts: four bytes at FFFC end at FFFF and fit, but at FFFD they do
    // not.
    if (out.Address + out.Length - 1 > 0xFFFF) return fail("the field runs past address FFFF");
    if (!Parse_Number(parts[2], out.Start, false)) return fail("START must be a number");
    // An empty step, as in 1FF0:4:1000::le, keeps the default of 1. Zero is refused because the
    // series would never move on, and Series_Above divides by the step.
    if (parts.size() >= 4 && !parts[3].empty()) {
        if (!Parse_Number(parts[3], out.Step, false) || out.Step == 0)
            return fail("STEP must be a number from 1 up");
    }
    if (out.Start > Largest_Serial(out))
        return fail("START does not fit in " + std::to_string(out.Length) + " bytes");
    field = out;
    return true;
}

// Open_Serial_State compares this text with the one stored in the state file, so changing how any
// part is written makes existing states look like those of another series.
std::string Format_Serial_Field(const Serial_Field& field) {
    return "0x" + Word_To_Hex(field.Address) + ":" + std::to_string(field.Length) + ":" +
           std::to_string(field.Start) + ":" + std::to_string(field.Step) + ":" +
           std::string(Name_Of(field.Format).Name);
}

// Four bytes hold up to 4294967295 in binary, 99999999 in BCD and 9999 in ASCII. Eight binary
// bytes are handled apart because shifting a 64-bit value by 64 is undefined.
std::uint64_t Largest_Serial(const Serial_Field& field) {
    switch (field.Format) {
    case Serial_Format::Bcd:
        return Power(10, 2 * field.Length) - 1;
    case Serial_Format::Ascii:
        return Power(10, field.Length) - 1;
    default:
        return field.Length >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * field.Length)) - 1;
    }
}

bool Encode_Serial(const Serial_Field& field, std::uint64_t number,
                   std::vector<std::uint8_t>& bytes) {
    if (number > Largest_Serial(field) || field.Length < 1) return false;
    const auto length = static_cast<std::size_t>(field.Length);
    bytes.assign(length, 0);
    // Least significant part first, then turned round for big-endian forms.
    for (std::size_t i = 0; i < length; ++i) {
        switch (field.Format) {
        case Serial_Format::Bcd:
            // 1234 in three BCD bytes is built as 34, 12, 00 and turned round below into 00 12 34.
            // Unused leading places come out as zeros, in ASCII as the character 0.
            bytes[i] = static_cast<std::uint8_t>((number % 10) | ((number / 10 % 10) << 4));
            number /= 100;
            break;
        case Serial_Format::Ascii:
            bytes[i] = static_cast<std::uint8_t>('0' + number % 10);
            number /= 10;
            break;
        default:
            bytes[i] = static_cast<std::uint8_t>(number & 0xFF);
            number >>= 8;
            break;
        }
    }
    if (field.Format != Serial_Format::Little_Endian) std::reverse(bytes.begin(), bytes.end());
    return true;
}

bool Decode_Serial(const Serial_Field& field, const std::vector<std::uint8_t>& bytes,
                   std::uint64_t& number) {
    if (field.Length < 1 || bytes.size() != static_cast<std::size_t>(field.Length)) return false;
    std::vector<std::uint8_t> order = bytes; // most significant first
    if (field.Format == Serial_Format::Little_Endian) std::reverse(order.begin(), order.end());
    // The value is gathered in a local, so a bad digit midway leaves the caller's number as it
    // was.
    std::uint64_t value = 0;
    for (const std::uint8_t byte : order) {
        switch (field.Format) {
        case Serial_Format::Bcd:
            if ((byte >> 4) > 9 || (byte & 0x0F) > 9) return false;
            value = value * 100 + static_cast<std::uint64_t>((byte >> 4) * 10 + (byte & 0x0F));
            break;
        case Serial_Format::Ascii:
            if (byte < '0' || byte > '9') return false;
            value = value * 10 + static_cast<std::uint64_t>(byte - '0');
            break;
        default:
            value = (value << 8) | byte;
            break;
        }
    }
    number = value;
    return true;
}

bool Patch_Serial(Cell_Buffer& cells, const Serial_Field& field, std::uint64_t number) {
    std::vector<std::uint8_t> bytes;
    // Encoding comes before the first write, so a number that does not fit leaves the image
    // untouched.
    if (!Encode_Serial(field, number, bytes)) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int at = field.Address + static_cast<int>(i);
        if (at >= Cell_Buffer::Size) return false;
        cells[at].Set(Byte_To_Hex(bytes[i]));
    }
    return true;
}

std::vector<int> Hex_Data_At(std::string_view hex_text, int first, int count, std::string& error) {
    std::vector<int> found;
    const std::int64_t past = static_cast<std::int64_t>(first) + count;
    const Hex_Walk_Result walk = Walk_Hex_Records(hex_text, [&](const Hex_Data_Record& record) {
        // Data is hex text, two characters to a byte. For four addresses from 1FF0, a record of 8
        // bytes at 1FEE gives 1FF0 to 1FF3: the start is raised to first and the loop stops at
        // past.
        const std::int64_t n = static_cast<std::int64_t>(record.Data.size() / 2);
        for (std::int64_t address = std::max<std::int64_t>(record.Address, first);
             address < record.Address + n && address < past; ++address)
            found.push_back(static_cast<int>(address));
        return std::string();
    });
    if (!walk.Ok) {
        error = walk.Error;
        return {};
    }
    // Records may come in any order and cover an address twice; the caller gets each address once,
    // in ascending order.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Parse_Serial_State reads this text back, so the two must change together. The port stands last
// on its line because the reader takes everything after the number's blank as the port, further
// blanks included.
std::string Format_Serial_State(const Serial_State& state) {
    std::string text = std::string(State_Heading) + "\n";
    text += "field " + state.Field + "\n";
    text += "next " + std::to_string(state.Next) + "\n";
    for (std::uint64_t number : state.Free)
        text += "free " + std::to_string(number) + "\n";
    for (const auto& unit : state.Pending)
        text += "pending " + std::to_string(unit.Number) + " " + unit.Port + "\n";
    return text;
}

// Only the first line that isn't blank is judged, so a state file damaged further down still
// counts as one, and Open_Serial_State can offer to rebuild it.
bool Is_Serial_State_Text(std::string_view text) {
    for (std::string_view line : Split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) return line == State_Heading;
    }
    return false;
}

bool Parse_Serial_State(std::string_view text, Serial_State& state, std::string& error,
                        const Serial_Field* fits) {
    // Lines are gathered in a local and copied out at the end, so a failure leaves the caller's
    // state unchanged. The heading must come first; the lines after it may stand in any order.
    Serial_State out;
    bool heading = false, next = false;
    int line_number = 0;
    for (std::string_view line : Split(text, '\n')) {
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(line_number) + ": " + why;
            return false;
        };
        if (!heading) {
            if (line != State_Heading) return fail("not a serial-number state file");
            heading = true;
            continue;
        }
        const auto space = line.find(' ');
        const std::string_view key = line.substr(0, space);
        const std::string_view value =
            space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
        std::uint64_t number = 0;
        // A number the field can't hold would go into the chip as another.
        const auto too_large = [&](std::uint64_t n) { return fits && n > Largest_Serial(*fits); };
        // Call this only after too_large has said yes: it reads through fits, which may be null,
        // and too_large is false whenever it is.
        const auto does_not_fit = [&](std::string_view what) {
            return fail(std::string(what) + " does not fit the field " +
                        Format_Serial_Field(*fits) + " (its largest number is " +
                        std::to_string(Largest_Serial(*fits)) + ")");
        };
        if (key == "field") {
            out.Field = std::string(value);
        } else if (key == "next" && Parse_Number(value, number, false)) {
            // The number after the last one is where a used-up series stands.
            if (too_large(number) && number - Largest_Serial(*fits) > fits->Step)
                return does_not_fit(line);
            // With a largest number of 255 and a step of 10, next may stand as high as 265; 266 is
            // refused.
            out.Next = number;
            next = true;
        } else if (key == "free" && Parse_Number(value, number, false)) {
            if (too_large(number)) return does_not_fit(line);
            out.Free.push_back(number);
        } else if (key == "pending") {
            const auto gap = value.find(' ');
            if (!Parse_Number(value.substr(0, gap), number, false)) return fail("bad number");
            if (too_large(number)) return does_not_fit(line);
            out.Pending.push_back(
                {number, gap == std::string_view::npos ? "" : std::string(value.substr(gap + 1))});
        } else {
            return fail("unknown line '" + std::string(line) + "'");
        }
    }
    if (!heading) {
        error = "empty file";
        return false;
    }
    if (!next) {
        error = "no 'next' line";
        return false;
    }
    state = out;
    return true;
}

Serial_Pool::Serial_Pool(Serial_Field field, Serial_State state, Store store,
                         std::vector<std::uint64_t> used)
    : Field_(field), State_(std::move(state)), Store_(std::move(store)), Used_(std::move(used)) {
    std::sort(Used_.begin(), Used_.end());
}

bool Serial_Pool::Commit(Serial_State next, std::string& error) {
    // If storing fails, the pool goes on with the old state, so memory never runs ahead of what
    // was stored.
    if (!Store_(next, error)) return false;
    State_ = std::move(next);
    return true;
}

// The dropped numbers are not put into free and next does not move back, which keeps them out of
// circulation. Call this before the first Take of a run, as it drops every pending unit, including
// those still being worked on.
std::vector<Serial_State::Pending_Unit> Serial_Pool::Retire_Pending(std::string& error, bool& ok) {
    ok = true;
    auto retired = State_.Pending;
    if (retired.empty()) return retired;
    Serial_State next = State_;
    next.Pending.clear();
    ok = Commit(next, error);
    if (!ok) return {};
    for (const auto& unit : retired)
        Mark_Used(unit.Number);
    return retired;
}

bool Serial_Pool::Take(const std::string& port, std::uint64_t& number, std::string& error) {
    Serial_State next = State_;
    if (!next.Free.empty()) {
        const auto lowest = std::min_element(next.Free.begin(), next.Free.end());
        number = *lowest;
        next.Free.erase(lowest);
    } else {
        number = next.Next;
        // The second test keeps number + Step from wrapping past 64 bits. It also catches the top
        // value Series_Above gives when a series has no number left, since no step of 1 or more
        // fits above it.
        if (number > Largest_Serial(Field_) || number > ~std::uint64_t{0} - Field_.Step) {
            error = "the serial numbers are used up: " + std::to_string(number) +
                    " does not fit in " + std::to_string(Field_.Length) + " bytes";
            return false;
        }
        next.Next = number + Field_.Step;
    }
    // Belt and braces: a state edited or mended by hand is checked against
    // the log before the run, and still no number known to be in a chip, nor
    // one the field can't hold, goes into another.
    if (std::binary_search(Used_.begin(), Used_.end(), number)) {
        error = "serial " + std::to_string(number) +
                " is in a chip already (a unit passed with it, or may hold it), but the "
                "serial-number state offers it again: it is not handed out";
        return false;
    }
    // A new number has already passed this test above; here it stops a number from the free list
    // that is too large.
    if (number > Largest_Serial(Field_)) {
        error = "serial " + std::to_string(number) + " does not fit in " +
                std::to_string(Field_.Length) + " bytes: it is not handed out";
        return false;
    }
    next.Pending.push_back({number, port});
    return Commit(next, error);
}

bool Serial_Pool::Passed(std::uint64_t number, std::string& error) {
    Serial_State next = State_;
    std::erase_if(next.Pending, [&](const auto& unit) { return unit.Number == number; });
    if (!Commit(next, error)) return false;
    // Marked only once the change is stored, so after a failed store the unit is still pending and
    // the call can be repeated.
    Mark_Used(number);
    return true;
}

// Inserting at the place lower_bound found keeps the list sorted, which the binary search in Take
// relies on, and a number already listed is not added again.
void Serial_Pool::Mark_Used(std::uint64_t number) {
    if (const auto at = std::lower_bound(Used_.begin(), Used_.end(), number);
        at == Used_.end() || *at != number)
        Used_.insert(at, number);
}

bool Serial_Pool::Spent(std::uint64_t number, std::string& error) {
    return Passed(number, error); // out of the pending units, and never free
}

// Used_ is left alone, so Take can offer the number again. Call this once, for a number still
// pending: it goes into free without a look at what is there, and State_Against_Log refuses a
// number listed as free twice.
bool Serial_Pool::Failed(std::uint64_t number, std::string& error) {
    Serial_State next = State_;
    std::erase_if(next.Pending, [&](const auto& unit) { return unit.Number == number; });
    next.Free.push_back(number);
    return Commit(next, error);
}

} // namespace orvane::production
