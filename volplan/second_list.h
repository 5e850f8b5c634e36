// The second wait list (/tmp/web_wait_format_2ndlist) and the membership
// tests behind it: which newly formatted disks go into which member slots,
// judged against the live layout table.
//
// The list holds one device path per line, such as /dev/sdc; the text
// after the last "/" names the disk. Every test re-reads the live table, and
// a partition that is taken out of the nonraid record is written back at
// once, so each step sees the steps before it.
#pragma once

#include <string>

#include "common/command_runner.h"
#include "common/outcome.h"
#include "volplan/table.h"

enum class FillMode {
  kData,       // a listed disk offers its data partition (sdc2)
  kRemainder,  // its remainder partition (sdc3) when its data partition is
               // already in an array, else its data partition
};

// Places the listed disks' free partitions into `slots`, which come in
// with their current texts: each line's candidate takes the first slot
// that is "null", empty, or already holds that candidate. A candidate that
// is already an array member is reported ("sdb2 exist") and skipped; one
// that finds no slot is dropped. Lines that name no disk sda..sdd are
// skipped with a note. Without a list the slots stay as they came.
Outcome Fill_From_Second_List(CommandRunner& runner, FillMode mode,
                              Members& slots);

// In: a partition name. Out, in the same text: "0" when an array record
// holds it, "1" when it is free. A partition in the nonraid record is
// taken out of it first (written at once), whatever the answer.
Outcome Partition_In_Use(CommandRunner& runner, std::string& partition);

// In: a disk name. Out, in the same text: the name followed by "3" when the
// disk's data partition is an array member, else followed by "2".
void Partition_Suffix(std::string& disk);

// Rewrites the nonraid record without `partition`, the other members
// packed to the front and "null" behind them.
Outcome Remove_From_Nonraid(CommandRunner& runner,
                            const std::string& partition);
