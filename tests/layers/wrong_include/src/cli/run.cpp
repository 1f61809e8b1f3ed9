// One front end using the other: the check must refuse it.
#include "session/session.h"
#include "ui/main_window.h"
