// Production runs on the logic: it may use the session and everything below,
// but the Qt side (its ports, threads and event loops) is the front end's.
#include "operations/chip.h"
#include "production/station.h"
#include "qtport/qt_serial_port.h"
#include "session/session.h"
