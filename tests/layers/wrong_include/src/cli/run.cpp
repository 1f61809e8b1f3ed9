// One front end using the other: the check must refuse it.
#include "ui/main_window.h"
#include "session/session.h"
