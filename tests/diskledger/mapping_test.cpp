// Mapping device paths and array names to bay labels.
#include "diskledger/mapping.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/sandbox.h"

namespace {

class MappingTest : public Sandbox {
 protected:
  std::string Mapped(std::string name) {
    Get_Mapping_Info(name);
    return name;
  }
};

TEST_F(MappingTest, MappingTurnsNamesIntoBayLabels) {
  Write("/tmp/dsk_mapping",
        "sda2 md0\n"
        "sdb2 md1\n"
        "sdc2 md2\n"
        "sdd2\n"
        "sde2 md3\n");
  struct Case {
    const char* name;
    const char* mapped;
  };
  const Case cases[] = {
      {"/dev/sdb2", "HD_b2"},      // device path: looked up by its last element
      {"sdb2", "HD_b2"},           // a name: looked up whole
      {"dev/sdc2", "HD_c2"},       // "dev/" anywhere makes a device path
      {"/mnt/sdc2", "/mnt/sdc2"},  // no "dev/": the whole text is the key
      {"md0", "HD_a2"},
      {"md2", "HD_c2"},
      {"/dev/sdd2", "HD_d2"},
      {"sd", "HD_a2"},  // substring: the first line containing it
      {"md3", "md3"},   // first found on line 5: no bay
      {"/dev/sde2", "/dev/sde2"},
      {"md9", "md9"},
      {"MD0", "MD0"},  // case matters
      {"", "HD_a2"},   // the empty key is in every line
      {"/dev/", "HD_a2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Mapped(c.name), c.mapped);
  }
}

TEST_F(MappingTest, MappingCountsPiecesAndCleansLineEnds) {
  // A 300-character first line counts as lines 1 and 2; "md1" is cut off
  // its line by the carriage return before it.
  Write("/tmp/dsk_mapping", std::string(300, 'x') + "\n" +
                                "sda2\r\n"
                                "sdb2\rmd1\n"
                                "md1\n");
  EXPECT_EQ(Mapped("sda2"), "HD_c2");
  EXPECT_EQ(Mapped("sdb2"), "HD_d2");
  EXPECT_EQ(Mapped("md1"), "md1") << "found on line 5";
}

TEST_F(MappingTest, MissingMappingFileSaysSoAndLeavesTheName) {
  CaptureOutput();
  std::string name = Mapped("/dev/sda2");
  EXPECT_EQ(Unrooted(CapturedOutput()),
            "/tmp/dsk_mapping :No such file or directory\n");
  EXPECT_EQ(name, "/dev/sda2");
}

}  // namespace
