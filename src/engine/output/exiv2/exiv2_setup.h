#pragma once
// exiv2 made ready once for the whole process. Every use of exiv2 calls this first, so no
// thread reads what the first call sets before it is set.

namespace quarlin::engine {

// Mutes exiv2's own messages, which would go to standard error: the page report says what
// became of a block.
void PrepareExiv2();
// The same, then sets up Adobe's XMP toolkit inside exiv2 with a lock, as pages of several
// files may be written at once. Only XMP work needs the toolkit, and setting it up costs a
// console run of a small page more than all the rest of its work.
void PrepareXmp();

}  // namespace quarlin::engine
