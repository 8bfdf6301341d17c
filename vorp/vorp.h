// The storage engine's public surface.
//
// Ownership: a Tx owns its Bucket handles (and every node and copy the engine makes for it)
// until the Tx object is destroyed. Bytes returned by Get, ForEach and cursors are valid
// until the transaction ends (commit, rollback, or the end of View/Update) and must not be
// changed. Put copies key and value, so the caller's bytes may change right after it.
#pragma once

#include "vorp/bucket.h"
#include "vorp/bytes.h"
#include "vorp/check.h"
#include "vorp/cursor.h"
#include "vorp/db.h"
#include "vorp/errors.h"
#include "vorp/fatal.h"
#include "vorp/sys.h"
#include "vorp/tx.h"
