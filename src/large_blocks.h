// Large blocks given back when freed.
//
// The order table's ring and index double by copying into a block twice
// as large and freeing the old one, and the pool takes chunks of up to
// 2 MiB. The GNU C library maps a block of 128 KiB or more on its own and
// unmaps it when freed, but it raises that threshold to the size of each
// mapped block freed, so that after a few doublings the next blocks come
// from the heap, and the old ones, freed there, stay resident: 8 bytes more
// per resting order on the costliest book of doc/design.md, whose ring and
// index grow last. map_large_blocks() fixes the threshold where it starts,
// so that the peak holds each old block only while its
// copy is made. Call it once, first thing in main; elsewhere than the GNU
// C library it does nothing.
#ifndef MATCHER_LARGE_BLOCKS_H_
#define MATCHER_LARGE_BLOCKS_H_

void map_large_blocks();

#endif  // MATCHER_LARGE_BLOCKS_H_
