#pragma once
// Marks the functions every exchange with the board runs through. After each
// wait for the board's reply the processor has forgotten the program's code,
// and fetching it again costs more than the work itself; marked hot, the
// compiler puts these side by side, so an exchange touches two pages of code
// instead of a dozen spread over the program. Compilers that do not know the
// attribute ignore it.
#define ORVANE_EXCHANGE_PATH [[gnu::hot]]
