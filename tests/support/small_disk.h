#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace norvel::test {

// Runs the current test again in a process of its own, inside a mount namespace of its own with
// a tmpfs (`options`, such as "size=64k") on `mountPoint`, and the environment variable
// NORVEL_SMALL_DISK naming it: a full disk that nothing outside the test sees. The test checks
// the variable to tell which side it is on. Answers the inner run's exit status; nothing when
// no namespace can be made (not root).
inline std::optional<int> runOnSmallDisk(const QString& mountPoint, const char* options) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  const QByteArray where = QFile::encodeName(mountPoint);
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, options) != 0) ::_exit(77);
    ::setenv("NORVEL_SMALL_DISK", where.constData(), 1);
    const char* arguments[] = {"small-disk-run", filter.c_str(), nullptr};
    ::execv("/proc/self/exe", const_cast<char* const*>(arguments));
    ::_exit(78);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return std::nullopt;
  if (!WIFEXITED(status)) return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  if (WEXITSTATUS(status) == 77) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace norvel::test
