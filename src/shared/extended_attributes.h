#pragma once

// Gives the open file `to` exactly the extended attributes of the open file `from`, its POSIX
// access list (system.posix_acl_access) among them; those `to` had of its own, such as a list
// inherited from its folder's default list, are removed. False when one of them could not be
// listed, read, set or removed; `to` may then hold only part of them.
bool CopyExtendedAttributes(int from, int to);
