// random_seed: 64 bits from the system's random source, drawn once at the
// start of a run to key the order table's hash (order_table.h), so that no
// input fixed in advance can choose where its ids fall in the index.
//
// The seed decides only where entries sit, and so how long a lookup takes;
// the report and the exit status never depend on it. So a source that
// fails (a kernel without getrandom(2), say) is not an error: the seed then
// mixes the clock and the addresses the loader chose, which an input
// written in advance cannot know either.
#ifndef MATCHER_IO_RANDOM_SEED_H_
#define MATCHER_IO_RANDOM_SEED_H_

#include <cstdint>

uint64_t random_seed();

#endif  // MATCHER_IO_RANDOM_SEED_H_
