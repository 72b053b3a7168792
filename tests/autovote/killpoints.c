/*
 * Kill points for crash tests: this program's own fsync, fdatasync, unlink
 * and rename stand in front of the C library's (the executable exports them,
 * so the Qt and SQLite libraries call them too). With MIRVEK_KILL_AT=N the
 * process sends itself SIGKILL at the N-th of these steps, before the step
 * is done: every point where a durable write can be cut short.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

static long g_points = 0;
static long g_kill_at = -1;

long mirvek_kill_points(void)
{
    return g_points;
}

static void kill_point(void)
{
    if (g_kill_at < 0) {
        const char *at = getenv("MIRVEK_KILL_AT");
        g_kill_at = at ? atol(at) : 0;
    }
    ++g_points;
    if (g_kill_at > 0 && g_points == g_kill_at)
        kill(getpid(), SIGKILL);
}

int fsync(int fd)
{
    kill_point();
    return (int)syscall(SYS_fsync, fd);
}

int fdatasync(int fd)
{
    kill_point();
    return (int)syscall(SYS_fdatasync, fd);
}

int unlink(const char *path)
{
    kill_point();
    return (int)syscall(SYS_unlinkat, AT_FDCWD, path, 0);
}

int rename(const char *from, const char *to)
{
    kill_point();
    return (int)syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to);
}
