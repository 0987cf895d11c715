// Fresh blocks made present before a pass writes them.
//
// A picture-sized block that was never touched costs the pass that first
// writes it a page fault per page, and a machine whose memory is lent on
// demand (a virtual one) takes several times as long again. A pass that
// writes column strips touches every row at once, so all its threads wait on
// the same fresh pages. Faulting the block in piece by piece, each piece by
// one thread of the pool, costs a fraction of that.
#pragma once

#include <cstddef>

// Makes the pages of the block present and writable. The block's contents
// are left undefined: only for a block whose every byte is written next.
void FaultInForWriting(void* data, std::size_t bytes);
