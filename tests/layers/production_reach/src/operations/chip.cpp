// An operation reaching up into production: the check must refuse it.
#include "production/station.h"
#include "state/app_state.h"
