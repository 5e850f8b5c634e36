// Texts that many tests compare against.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The twelve commands of volplan's commit, as they run on the device.
inline const std::vector<std::string> kCommitCommands = {
    "touch /tmp/write_mtd",
    "cp /tmp/raidtab2web /etc/raidtab2web",
    "mount -t minix /dev/mtdblock0 /sys/mtd1",
    "cp /tmp/raidtab2web /sys/mtd1/raidtab2web",
    "sync",
    "umount /sys/mtd1",
    "mount -t minix /dev/mtdblock1 /sys/mtd2",
    "cp /tmp/raidtab2web /sys/mtd2/raidtab2web",
    "sync",
    "umount /sys/mtd2",
    "rm /tmp/raidtab2web",
    "rm /tmp/write_mtd",
};

// The command that publishes one record change over the live table.
inline const std::string kReplaceCommand =
    "cp /tmp/raidtab2web /etc/raidtab2web";

// The table of the typical sequence: md0 over sda2 and sdb2 with its
// linear companion md1 over sda3 and sdb3.
inline const std::string kTypicalTable =
    "status,1\n"
    "filesystem,ext4\n"
    "nonraid,null,null,null,null\n"
    "md0,raid1,64,0,sda2,sdb2,null,null,ext4\n"
    "md1,linear,-1,0,sda3,sdb3,null,null,ext4\n"
    "md2,null,null,null,null,null,null,null,null\n"
    "md3,null,null,null,null,null,null,null,null\n";

// The fresh table of "volplan raid5 none 1 3 128 none xfs 0": a raid5 md0
// over three disks, no companion.
inline const std::string kRaid5Table =
    "status,1\n"
    "filesystem,xfs\n"
    "nonraid,null,null,null,null\n"
    "md0,raid5,128,1,sda2,sdb2,sdc2,null,xfs\n"
    "md1,null,null,null,null,null,null,null,null\n"
    "md2,null,null,null,null,null,null,null,null\n"
    "md3,null,null,null,null,null,null,null,null\n";

// `table` padded with lines no reader looks at, `size` bytes long: a table
// of the size a test of a full filesystem needs.
inline std::string Padded_Table(std::string table, std::size_t size) {
  while (table.size() + 100 <= size) table += std::string(99, '#') + "\n";
  if (table.size() < size)
    table += std::string(size - table.size() - 1, '#') + "\n";
  return table;
}

// The last line of standard error of every refused command line.
inline std::string Help_Hint(const std::string& program) {
  return program + ": try '" + program + " --help' for more information\n";
}

// The commands of a run: `before`, then the commit's twelve.
inline std::vector<std::string> With_Commit(std::vector<std::string> before) {
  before.insert(before.end(), kCommitCommands.begin(), kCommitCommands.end());
  return before;
}

// Two arrays, each with its linear companion: md0 over sda2 and sdb2 with
// md1, md2 over sdc2 and sdd2 with md3.
inline const std::string kTwoPairTable =
    "status,1\n"
    "filesystem,ext4\n"
    "nonraid,null,null,null,null\n"
    "md0,raid1,64,0,sda2,sdb2,null,null,ext4\n"
    "md1,linear,-1,0,sda3,sdb3,null,null,ext4\n"
    "md2,raid1,64,0,sdc2,sdd2,null,null,ext4\n"
    "md3,linear,-1,0,sdc3,sdd3,null,null,ext4\n";

// The four array records md0..md3 of a table, each the record given or,
// where the text is empty, an empty slot "mdN,null,...".
inline std::string Slots(const std::string& md0, const std::string& md1,
                         const std::string& md2, const std::string& md3) {
  auto record = [](const std::string& name, const std::string& text) {
    return text.empty() ? name + ",null,null,null,null,null,null,null,null\n"
                        : text + "\n";
  };
  return record("md0", md0) + record("md1", md1) + record("md2", md2) +
         record("md3", md3);
}
