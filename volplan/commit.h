// The commit that ends every volplan run: under the flash write lock the
// staging copy goes to the live table and to both flash partitions.
#pragma once

#include "common/command_runner.h"
#include "common/outcome.h"

// Probes the flash write lock up to five times, one second apart. When it
// stays held, no command runs and the run fails; otherwise the twelve
// commit commands run in their fixed order, each whether or not the
// earlier ones succeeded. A copy that could not complete leaves the table
// it would replace as it was, and the run fails; so does a flash
// partition whose mount, copy or unmount failed, which is named on
// standard error.
Outcome Commit_Table(CommandRunner& runner);
