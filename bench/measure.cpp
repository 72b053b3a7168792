// Runs one command and prints what it cost, for the scripted timings of
// bench/speed.sh: wall time, processor time (user + system, children
// included) and peak resident memory, the last two from getrusage via wait4.
//   bench-measure [--quiet] command [arguments...]
// Prints one line "wall=S cpu=S user=S sys=S rss_kb=N status=N" on standard
// error; --quiet sends the command's standard output to /dev/null.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

double seconds(const timeval &t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    int first = 1;
    bool quiet = false;
    if (first < argc && std::strcmp(argv[first], "--quiet") == 0) {
        quiet = true;
        ++first;
    }
    if (first >= argc || std::strcmp(argv[first], "--help") == 0 || std::strcmp(argv[first], "-h") == 0) {
        std::fprintf(first >= argc ? stderr : stdout,
            "使い方: bench-measure [--quiet] コマンド [引数...]\n"
            "  実行時間・CPU時間・最大常駐メモリを標準エラーに1行で出力します\n");
        return first >= argc ? 2 : 0;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
                dup2(null, STDOUT_FILENO);
        }
        execvp(argv[first], argv + first);
        std::perror(argv[first]);
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (wait4(child, &status, 0, &usage) < 0) {
        std::perror("wait4");
        return 2;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::fprintf(stderr, "wall=%.3f cpu=%.3f user=%.3f sys=%.3f rss_kb=%ld status=%d\n", wall,
        seconds(usage.ru_utime) + seconds(usage.ru_stime), seconds(usage.ru_utime), seconds(usage.ru_stime),
        usage.ru_maxrss, code);
    return code;
}
