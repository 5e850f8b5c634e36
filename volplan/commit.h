// The commit that ends every volplan run: under the flash write lock the
// staging copy goes to the live table and to both flash partitions.
#pragma once

// Probes the flash write lock up to five times, one second apart. When it
// stays held, no command runs and the run is marked failed on standard
// error; otherwise the twelve commit commands run in their fixed order,
// each whether or not the earlier ones succeeded.
void Commit_Table();
