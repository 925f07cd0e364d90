// A recording stand-in for everything script code asks of the host, so a
// fuzzed script runs without touching it: the runner's system functions
// (script/runner_system.h), the file and find handles
// (script/ops_file_handles_system.h) over files held in memory, the detail
// list, the shell folders and the frame handle.
//
// Each call is counted; a message box answers with the next of IDOK to
// IDNO in turn, so both ways of every prompt are taken. Files, handles and
// string-stack blocks have quotas, so that no script can make the fuzzer
// run out of memory, and the fake aborts on what only a runtime fault
// could cause: a block released twice or never allocated, a find-name or
// environment buffer written past the size the runtime gave, a detail line
// longer than the log buffer.
//
// The run is bounded by a budget of instructions: past it the fake sets
// CodeStopRequested, and every running code aborts at its next step.
#ifndef KILN_FUZZ_RECORDING_SYSTEM_H
#define KILN_FUZZ_RECORDING_SYSTEM_H

#include <stdint.h>

namespace kiln::fuzz {

struct Recording {
  uint64_t steps;
  uint32_t messages, sleeps, quits, progressSteps;
  uint32_t opens, finds, detailLines, copiedLines;
  uint32_t liveBlocks;  // string-stack blocks not yet released
};

// Installs the fake and starts a run with fresh script state (variables,
// flags, string stack, progress, in-memory files) and a budget of
// `stepBudget` instructions.
void BeginRecordedRun(uint64_t stepBudget);

// Ends the run: empties the string stack, closes what the script left
// open, lifts the stop request and puts the host's functions back. Aborts
// when a string-stack block is then still allocated.
void EndRecordedRun();

const Recording& CurrentRecording();

}  // namespace kiln::fuzz

#endif
