/*
 * Reads the bounce options and decides, reply by reply, how an answer is spoiled or cut up. The
 * constructor fixes the faults and seeds the generator. After that only Bounce_Signature changes
 * state, since each call moves the generator on, while Garble and Pieces depend just on their
 * arguments and the settings.
 */
#include "wire_faults.h"

#include "base/board_commands.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace orvane::sim {

namespace {

// A decimal number in `text`, nothing else; false when there is none or it is
// larger than `most`.
bool Whole_Number(std::string_view text, unsigned long most, unsigned long& value) {
    // Digits only, as strtoull would also take signs and leading blanks. Twenty digits can still
    // overflow, which errno shows below.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    const std::string digits(text);
    errno = 0;
    const unsigned long long v = std::strtoull(digits.c_str(), nullptr, 10);
    if (errno != 0 || v > most) return false;
    value = static_cast<unsigned long>(v);
    return true;
}

} // namespace

// "20" keeps the seed already in the rule; "20:" is refused for its empty seed. The rule is
// written only once both parts are good.
bool Parse_Bounce(std::string_view text, Bounce_Rule& rule) {
    const std::size_t colon = text.find(':');
    unsigned long percent = 0, seed = rule.Seed;
    if (!Whole_Number(text.substr(0, colon), 100, percent)) return false;
    if (colon != text.npos && !Whole_Number(text.substr(colon + 1), 0xFFFFFFFFUL, seed))
        return false;
    rule.Percent = static_cast<long>(percent);
    rule.Seed = seed;
    return true;
}

bool Parse_Bounce_Kinds(std::string_view text, Bounce_Rule& rule) {
    if (text.empty() || text.size() > 3) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::string_view("fng").find(text[i]) == std::string_view::npos ||
            text.substr(0, i).find(text[i]) != std::string_view::npos)
            return false;
    rule.Kinds = std::string(text);
    return true;
}

Wire_Faults::Wire_Faults(const Options& options)
    : Silent_(options.Silent), Drop_(options.Drop), Garble_(options.Garble), Split_(options.Split),
      Split_Gap_(static_cast<Nanos>(options.Split_Gap_Us) * Nanos_Per_Us),
      Hangup_After_(options.Hangup_After),
      Hangup_Delay_(static_cast<Nanos>(options.Hangup_Delay_Ms) * Nanos_Per_Ms) {
    if (!options.Bounce.empty()) Parse_Bounce(options.Bounce, Bounce_);
    if (!options.Bounce_Kinds.empty()) Parse_Bounce_Kinds(options.Bounce_Kinds, Bounce_);
    // Seeded last, because parsing the bounce option may have changed the seed.
    Draws_.seed(static_cast<std::mt19937::result_type>(Bounce_.Seed));
}

// The draws are the generator's raw numbers, so a seed gives the same bounces
// with any standard library.
Bounce Wire_Faults::Bounce_Signature(std::string& reply) {
    // At 20 per cent, remainders 0 to 19 bounce. No bounce uses one draw, kinds f and n two, and g
    // four on a reply with text, so adding or reordering draws changes all later bounces of a
    // seed.
    if (Bounce_.Percent <= 0 || Draws_() % 100 >= static_cast<unsigned long>(Bounce_.Percent))
        return Bounce::None;
    const char kind = Bounce_.Kinds[Draws_() % Bounce_.Kinds.size()];
    if (kind == 'n') return Bounce::No_Reply;
    // An empty reply has no character to turn, so kind g reads as empty too.
    if (kind == 'f' || reply.empty()) {
        reply = "FFFFFF";
        return Bounce::Reads_Empty;
    }
    static constexpr std::string_view Digits = "0123456789ABCDEF";
    char& at = reply[Draws_() % reply.size()];
    char turned = Digits[Draws_() % Digits.size()];
    // Drawing the digit already there moves on to the next, A to B or F round to 0, so the reply
    // does change.
    if (turned == at) turned = Digits[(Digits.find(turned) + 1) % Digits.size()];
    at = turned;
    return Bounce::Garbled;
}

void Wire_Faults::Garble(long count, std::string& reply) const {
    if (count == Garble_ && !reply.empty()) reply[0] = reply[0] == '#' ? '*' : '#';
}

// With splitting on, "1E5206" goes out as "1E52", "06" and the carriage return; "Ok" has no rest
// and makes two pieces.
std::vector<std::string> Wire_Faults::Pieces(const std::string& reply) const {
    if (!Split_) return {reply + board::End_Of_Line};
    const std::size_t head = reply.size() < 4 ? reply.size() : 4;
    std::vector<std::string> pieces;
    for (std::string piece :
         {reply.substr(0, head), reply.substr(head), std::string(1, board::End_Of_Line)}) {
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    return pieces;
}

} // namespace orvane::sim
