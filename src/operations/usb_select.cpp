/*
 * Parses names that start with "usb:" and finds the one plugged-in adapter such a name fits.
 * Pick_Adapter drives the rest: it parses the name, tests each adapter with Matches, and succeeds
 * on exactly one hit. On none or several it lists the candidates in the error text, so the user
 * can choose a better name. Nothing is kept between calls; results and messages go out through
 * reference parameters.
 */
#include "operations/usb_select.h"

#include <algorithm>
#include <cctype>

namespace orvane {

namespace {

constexpr std::string_view Prefix = "usb:";
constexpr const char* Usb_Forms = "usb:SERIAL, usb:VID:PID or usb:VID:PID:SERIAL";

bool Is_Id(std::string_view text) {
    return text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// The size test comes first because std::equal takes the length from a alone and would read past
// the end of a shorter b.
bool Same_Id(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Listed(const std::vector<const Usb_Adapter*>& adapters) {
    std::string text;
    for (const Usb_Adapter* a : adapters)
        text += (text.empty() ? "" : "; ") + a->Device + ": " + Adapter_Text(*a);
    return text;
}

} // namespace

// Missing parts are filled in, so the text is never bare: an adapter with ids alone reads "USB
// serial adapter, no serial number (0403:6001)".
std::string Adapter_Text(const Usb_Adapter& a) {
    std::string text = a.Manufacturer;
    if (!a.Product.empty()) text += (text.empty() ? "" : " ") + a.Product;
    if (text.empty()) text = "USB serial adapter";
    text += a.Serial.empty() ? ", no serial number" : ", serial " + a.Serial;
    return text + " (" + a.Vendor_Id + ":" + a.Product_Id + ")";
}

bool Is_Usb_Name(std::string_view text) {
    // substr stops at the end of a short text, which then simply differs. Letter case counts:
    // "USB:" is not a prefix.
    return text.substr(0, Prefix.size()) == Prefix;
}

bool Parse_Usb_Name(std::string_view text, Usb_Name& name, std::string& error) {
    // Returns false itself, so each refusal is a single return statement.
    const auto refuse = [&](const std::string& why) {
        error = "'" + std::string(text) + "': " + why + " (" + Usb_Forms + ")";
        return false;
    };
    if (!Is_Usb_Name(text)) return refuse("not a USB adapter's name");
    const std::string_view rest = text.substr(Prefix.size());
    // Clears what an earlier parse left, since a stale field would narrow the match. A later
    // refusal may leave the ids filled in, so use the name only after true.
    name = {};
    const auto colon = rest.find(':');
    // Without a colon everything is the serial number, even four hex digits: "usb:0403" asks for
    // serial 0403, not for a vendor.
    if (colon == std::string_view::npos) {
        if (rest.empty()) return refuse("the serial number is missing");
        name.Serial = std::string(rest);
        return true;
    }
    const std::string_view vendor = rest.substr(0, colon);
    const std::string_view after = rest.substr(colon + 1);
    const auto second = after.find(':');
    const std::string_view product = after.substr(0, second);
    if (!Is_Id(vendor) || !Is_Id(product))
        return refuse("the vendor and product ids are four hex digits each");
    name.Vendor_Id = std::string(vendor);
    name.Product_Id = std::string(product);
    // The serial is all that follows the second colon. For "usb:0403:6001:A:B", after is
    // "6001:A:B", second is 4 and the serial "A:B"; "usb:0403:6001:" ends at the colon and is
    // refused.
    if (second != std::string_view::npos) {
        if (second + 1 >= after.size()) return refuse("the serial number is missing");
        name.Serial = std::string(after.substr(second + 1));
    }
    return true;
}

// A name with no field set would match every adapter; a successful parse always sets at least one.
bool Matches(const Usb_Name& name, const Usb_Adapter& adapter) {
    if (!name.Vendor_Id.empty() && !Same_Id(name.Vendor_Id, adapter.Vendor_Id)) return false;
    if (!name.Product_Id.empty() && !Same_Id(name.Product_Id, adapter.Product_Id)) return false;
    return name.Serial.empty() || name.Serial == adapter.Serial;
}

bool Pick_Adapter(std::string_view text, const std::vector<Usb_Adapter>& adapters,
                  Usb_Adapter& found, std::string& error) {
    Usb_Name name;
    if (!Parse_Usb_Name(text, name, error)) return false;
    // These point into the caller's list and are used only during this call. The full list serves
    // the message for a name that fits nothing.
    std::vector<const Usb_Adapter*> all, matching;
    for (const Usb_Adapter& a : adapters) {
        all.push_back(&a);
        if (Matches(name, a)) matching.push_back(&a);
    }
    if (matching.size() == 1) {
        // Copied out, so the result does not depend on the list afterwards; on failure found is
        // left as it was.
        found = *matching.front();
        return true;
    }
    const std::string named(text);
    if (matching.empty())
        error = "no USB serial adapter " + named + " is plugged in" +
                (all.empty() ? " (none is)" : " (there are " + Listed(all) + ")");
    else
        error = named + " names " + std::to_string(matching.size()) + " adapters (" +
                Listed(matching) + "); name one by its serial number: usb:VID:PID:SERIAL";
    return false;
}

} // namespace orvane
