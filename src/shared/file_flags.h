#pragma once

// Gives the open file `to` the file flags of the open file `from` (those chattr sets, such as no
// dump, no access time or synchronous updates), keeping the flags the file system gives `to` by
// how it stores it. True also where the file system has no file flags. False when they could not
// be read or set, or did not all come through; `to` may then hold only part of them.
bool CopyFileFlags(int from, int to);
