#include "operations/operation.h"

#include "state/presenter.h"

namespace orvane {

Operation::Operation(App& app) : App_(app) {
    auto& s = App_.State;
    if (s.Waiting) {
        Refused_ = true;
        return;
    }
    if (s.Operation_Depth++ > 0) return;
    s.Busy = true;
    s.Stop_Requested = false;
    s.Last_Fault = {};
    s.End_Fault = {};
    App_.Ui.Set_Busy(true);
}

Operation::~Operation() {
    if (Refused_) return;
    auto& s = App_.State;
    if (--s.Operation_Depth > 0) return;
    s.Busy = false;
    // A port lost under the operation is said once, when it has ended, not
    // by every command that could no longer be sent. One the board closed at
    // the end command leaves the operation's result as it was.
    if (s.Last_Fault.Kind == Link_Fault_Kind::Port_Lost)
        App_.Ui.Show_Alert(Alert_Kind::Connection_Lost);
    if (s.Last_Fault.Kind == Link_Fault_Kind::Closed_At_End)
        App_.Ui.Show_Message(Closed_At_End_Text);
    App_.Ui.Set_Busy(false);
}

void Request_Stop(App& app) {
    app.State.Stop_Requested = true;
}

bool Link_Down(const App& app) {
    return app.State.Last_Fault.Kind != Link_Fault_Kind::None;
}

} // namespace orvane
