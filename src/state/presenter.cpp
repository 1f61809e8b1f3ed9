/*
 * Picks the wording of an alert; a kind without its own case gets the board-not-found text.
 */
#include "state/presenter.h"

namespace orvane {

const char* Alert_Text(Alert_Kind kind) {
    switch (kind) {
    case Alert_Kind::Port_Not_Open:
        return Alert_Port_Not_Open;
    case Alert_Kind::Connection_Lost:
        return Alert_Connection_Lost;
    default:
        return Alert_Board_Not_Found;
    }
}

} // namespace orvane
