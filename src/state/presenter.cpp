#include "state/presenter.h"

namespace orvane {

const char* Alert_Text(Alert_Kind kind) {
    return kind == Alert_Kind::Port_Not_Open ? Alert_Port_Not_Open : Alert_Board_Not_Found;
}

} // namespace orvane
