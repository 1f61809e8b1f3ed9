#include "operations/late_replies.h"

#include "operations/port_select.h"
#include "state/presenter.h"

namespace orvane {

void Time_Reply(App& app, const std::string& command, std::int64_t started_ms) {
    auto& s = app.State;
    // The reply's carriage return was on the wire too.
    const auto late = s.Timing.Exchanged(command, s.Reply.size() + 1, app.Ui.Now_Ms() - started_ms);
    if (!late || s.Com_Port <= 0 || static_cast<std::size_t>(s.Com_Port) >= s.Late_Said.size())
        return;
    bool& said = s.Late_Said[static_cast<std::size_t>(s.Com_Port)];
    if (said) return;
    said = true;
    app.Ui.Show_Notice(
        Late_Replies_Text(Com_Name(app, s.Com_Port), *late, app.Port.Latency_Advice(s.Com_Port)),
        "Replies " + std::to_string(late->Extra_Ms) + " ms late");
}

std::string Late_Replies_Text(const std::string& port, const Late_Replies& late,
                              const std::string& advice) {
    std::string text = port + ": the board's replies come " + std::to_string(late.Extra_Ms) +
                       " ms later than the wire needs; a USB serial adapter's latency timer "
                       "holds them (16 ms as FTDI adapters come). An exchange takes " +
                       std::to_string(late.Exchange_Ms) + " ms where " +
                       std::to_string(late.Wire_Ms) + " ms would do";
    if (late.Wire_Ms > 0) {
        const std::int64_t times = (late.Exchange_Ms + late.Wire_Ms / 2) / late.Wire_Ms;
        if (times >= 2)
            text +=
                ", so a run takes about " + std::to_string(times) + " times as long as it needs";
    }
    text += ". " + advice;
    return text;
}

} // namespace orvane
