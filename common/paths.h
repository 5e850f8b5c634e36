// Every fixed path of the system, in one place.
//
// The build option STATE_ROOT (empty by default) names a directory that
// stands for "/" in every path below: in the files the programs open, in
// the shell commands they run and in the messages they print. The test
// suite and the demo build the programs with a sandbox root; the device
// build leaves it empty and gets the paths exactly as written here.
#pragma once

#ifndef STATE_ROOT
#define STATE_ROOT ""
#endif

namespace paths {

inline constexpr char kRoot[] = STATE_ROOT;

// Layout table: live copy, staging copy, and the two flash partitions
// with their mount points and the copies they hold.
inline constexpr char kLiveTable[] = STATE_ROOT "/etc/raidtab2web";
inline constexpr char kStagingTable[] = STATE_ROOT "/tmp/raidtab2web";
inline constexpr char kFlashDevice1[] = STATE_ROOT "/dev/mtdblock0";
inline constexpr char kFlashDevice2[] = STATE_ROOT "/dev/mtdblock1";
inline constexpr char kFlashMount1[] = STATE_ROOT "/sys/mtd1";
inline constexpr char kFlashMount2[] = STATE_ROOT "/sys/mtd2";
inline constexpr char kFlashTable1[] = STATE_ROOT "/sys/mtd1/raidtab2web";
inline constexpr char kFlashTable2[] = STATE_ROOT "/sys/mtd2/raidtab2web";

// Flash write lock: an existence file, present while a run writes flash.
inline constexpr char kFlashLock[] = STATE_ROOT "/tmp/write_mtd";

// Format markers: the general one and one per disk, in bay order a..d.
inline constexpr char kFormatMarker[] = STATE_ROOT "/tmp/web_format_dev";
inline constexpr const char* kDiskFormatMarkers[4] = {
    STATE_ROOT "/tmp/web_format_dev_sda",
    STATE_ROOT "/tmp/web_format_dev_sdb",
    STATE_ROOT "/tmp/web_format_dev_sdc",
    STATE_ROOT "/tmp/web_format_dev_sdd",
};

// Readiness markers, one per disk in bay order a..d.
inline constexpr const char* kReadinessMarkers[4] = {
    STATE_ROOT "/web/hddok_a",
    STATE_ROOT "/web/hddok_b",
    STATE_ROOT "/web/hddok_c",
    STATE_ROOT "/web/hddok_d",
};

// Wait lists written by the web interface.
inline constexpr char kWaitList[] = STATE_ROOT "/tmp/web_wait_format_list";
inline constexpr char kSecondWaitList[] =
    STATE_ROOT "/tmp/web_wait_format_2ndlist";

// Format results: mapping file, result list, its temporary copy, the log.
inline constexpr char kDiskMapping[] = STATE_ROOT "/tmp/dsk_mapping";
inline constexpr char kResultList[] = STATE_ROOT "/tmp/web_diskledger";
inline constexpr char kResultListTemp[] = STATE_ROOT "/tmp/web_diskledger_temp";
inline constexpr char kResultLog[] =
    STATE_ROOT "/tmp/format_disk_result_list.log";

// Creation list with its staging and backup copies.
inline constexpr char kCreateList[] = STATE_ROOT "/tmp/create_raid";
inline constexpr char kCreateListStaging[] = STATE_ROOT "/tmp/create_raid_tmp";
inline constexpr char kCreateListBackup[] = STATE_ROOT "/tmp/create_raid.bak";

// Sync markers, one per array md0..md3.
inline constexpr const char* kSyncMarkers[4] = {
    STATE_ROOT "/tmp/pls_sync_0",
    STATE_ROOT "/tmp/pls_sync_1",
    STATE_ROOT "/tmp/pls_sync_2",
    STATE_ROOT "/tmp/pls_sync_3",
};

}  // namespace paths
