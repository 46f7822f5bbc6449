// "/log" and "/log=<file>": found among the arguments, named by date and time, and handed
// on to a relaunched copy as the file this process writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/log_switch.h"

namespace {

using Args = std::vector<std::wstring>;

TEST(LogSwitch, FoundAmongTheArguments) {
  struct Case {
    const char* name;
    Args arguments;
    bool enabled;
    std::wstring path;
  } cases[] = {
      {"none", {L"gcsetup.exe", L"/q", L"/D", L"C:\\x"}, false, L""},
      {"default file", {L"gcsetup.exe", L"/q", L"/log"}, true, L""},
      {"named file with blanks", {L"gcsetup.exe", L"/log=C:\\logs\\my setup.log", L"/q"}, true, L"C:\\logs\\my setup.log"},
      {"empty name is the default", {L"gcsetup.exe", L"/log="}, true, L""},
      {"the last one counts", {L"gcsetup.exe", L"/log=a.log", L"/log=b.log"}, true, L"b.log"},
      {"compared exactly, like /q", {L"gcsetup.exe", L"/LOG", L"/logfile", L"log"}, false, L""},
  };
  for (const Case& c : cases) {
    gc::LogSwitch found = gc::FindLogSwitch(c.arguments);
    EXPECT_EQ(found.enabled, c.enabled) << c.name;
    EXPECT_EQ(found.path, c.path) << c.name;
  }
}

TEST(LogSwitch, DefaultNameSortsByTime) {
  EXPECT_EQ(gc::DefaultLogName(2026, 12, 6, 9, 5, 3), L"gcsetup-20261206-090503.log");
  EXPECT_LT(gc::DefaultLogName(2026, 9, 30, 23, 59, 59), gc::DefaultLogName(2026, 10, 1, 0, 0, 0));
}

TEST(LogSwitch, RelaunchedCopyWritesTheSameFile) {
  const Args pinned = gc::PinLogSwitch({L"unins000.exe", L"/q", L"/log", L"/x"}, L"C:\\Temp\\gcsetup-1.log");
  EXPECT_EQ(pinned, (Args{L"unins000.exe", L"/q", L"/log=C:\\Temp\\gcsetup-1.log", L"/x"}));
  EXPECT_EQ(gc::FindLogSwitch(pinned).path, L"C:\\Temp\\gcsetup-1.log");
  const Args without = {L"unins000.exe", L"/q"};
  EXPECT_EQ(gc::PinLogSwitch(without, L""), without) << "no log asked for: nothing added";
  const Args unopened = {L"unins000.exe", L"/log=Q:\\none\\x.log"};
  EXPECT_EQ(gc::PinLogSwitch(unopened, L""), unopened) << "a log that could not be opened is asked for again";
}

}  // namespace
