// checks.h - what the fuzz driver compares after every call.
//
// Each check returns true when the module agrees with the model, else keeps
// the first difference as the driver's failure and returns false.  The
// checks shared with the unit suite are in predicates.h.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "state.h"

namespace rowcache_fuzz {

// Starts tracing the host library requests of the call about to be made.
void BeginCall(Driver &d);
// Reads the trace of the call: tallies the requests into `got` and keeps the
// sets of records and blocks held up to date.  Every block asked for must be
// of `blockBytes` and go into the data of the descriptor asked for just
// before it; every report into `record`.
bool EndCall(Driver &d, const ErrorRecord *record, uint32_t blockBytes, model::Requests &got);
// The result, the report (or an untouched record) and the requests a call
// made, against what the model says the call must do.
bool CheckOutcome(Driver &d, const model::Outcome &want, int32_t result, const ErrorRecord &record,
                  const model::Requests &got);
// EndCall and CheckOutcome of a call that must ask nothing of the host
// library and report nothing, and return `want`.
bool CheckQuiet(Driver &d, int32_t result, int32_t want);

// A cache's chunks, first to last.
using Chain = std::vector<RowChunk *>;

// The cache's fields and chain against the model, each chunk's block held
// by the trace: returns the chain, or nothing after a difference.
std::optional<Chain> LoadChain(Driver &d, int id);
// LoadChain, then every byte of the blocks of chunks `first` to `last`
// (those the cache has): the rows written so far, zeros elsewhere.
bool CheckChain(Driver &d, int id, uint32_t first, uint32_t last);
// LoadChain and every chunk's bytes: returns the chain, or nothing after a
// difference.
std::optional<Chain> CheckAll(Driver &d, int id);
// Every record and block held is owned by exactly one cache: its handle or a
// descriptor of its chain, a chunk's block.
bool CheckOwnership(Driver &d);
// Each live cache's reader, made at its Init and kept until its Terminate,
// against GetRow.
bool CheckReaders(Driver &d);
// The host library's process-wide counts against those at the start.
bool CheckHostTotals(Driver &d);

} // namespace rowcache_fuzz
