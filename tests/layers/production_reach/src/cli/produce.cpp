// The command line runs production on Qt's threads: both are allowed.
#include "production/board_loop.h"
#include "qtport/qt_events.h"
