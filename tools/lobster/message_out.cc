/*
 * Spools the block's used bytes, then resets it for refilling.
 */
#include "message_out.h"

#include "spool.h"

namespace lobster {

void flush_block(MessageOut& out) {
  append_to_spool(out.spool, out.block.get(), out.used);
  out.used = 0;
}

}  // namespace lobster
