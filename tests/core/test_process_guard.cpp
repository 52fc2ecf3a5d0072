// The process that holds the passwords is not dumpable unless the settings ask for debugging.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/prctl.h>

#include "core/ProcessGuard.h"
#include "core/ServerMod.h"

// Only upper-case "YES" under SETTING leaves the process dumpable. An empty file, "NO" and
// lower-case "yes" all make it non-dumpable, and the returned value matches the flag the kernel
// reports.
TEST(ProcessGuard, NotDumpableUnlessDebugDumpIsYes) {
  const struct {
    const char* settings;
    bool dumpable;
  } cases[] = {{"", false}, {"[SETTING]\nDEBUGDUMP=NO\n", false}, {"[SETTING]\nDEBUGDUMP=yes\n", false},
               {"[SETTING]\nDEBUGDUMP=YES\n", true}};
  for (const auto& c : cases) {
    QTemporaryDir dir;
    QFile ini(dir.filePath("KORVO.Ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(c.settings);
    ini.close();
    vh::setSettingsFolder(dir.path());
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    EXPECT_EQ(vh::ProtectProcessMemory(), c.dumpable) << c.settings;
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1, c.dumpable) << c.settings;
  }
  // The settings folder and the dumpable flag are restored so that later tests start as before.
  vh::setSettingsFolder(QString());
  ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}
