// Whole-process cost: wall time from fork until every started process has ended, and peak
// resident memory from wait4's resource usage. This process becomes a child subreaper so the
// runtime that the launcher forks and leaves behind is reparented here and can be waited for.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "BenchSupport.h"

namespace bench {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

struct Sample {
    double seconds = 0;       // until every started process has ended
    double firstSeconds = 0;  // until the process started here has ended
    long firstPeakKiB = 0;    // the process started here
    long secondPeakKiB = 0;   // the process it left behind, if any
};

// Waits for one process (pid, or any with -1) and returns its peak resident set in KiB.
long waitForPeak(pid_t pid) {
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) fail("wait4");
    }
    if (!WIFEXITED(status)) throw std::runtime_error("a benchmarked process was killed");
    return usage.ru_maxrss;
}

Sample runOnce(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& workDir, bool leavesAChild) {
    std::vector<std::string> argvText{program.string()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : argvText) argv.push_back(text.data());
    argv.push_back(nullptr);

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0 ||
            chdir(workDir.c_str()) != 0) {
            _exit(126);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Sample sample;
    sample.firstPeakKiB = waitForPeak(child);
    sample.firstSeconds = secondsSince(start);
    if (leavesAChild) sample.secondPeakKiB = waitForPeak(-1);
    sample.seconds = secondsSince(start);
    return sample;
}

struct Summary {
    double medianSeconds;
    double medianFirstSeconds;
    long firstPeakKiB;
    long secondPeakKiB;
};

Summary runMany(int runs, const std::filesystem::path& program,
                const std::vector<std::string>& args, const std::filesystem::path& workDir,
                bool leavesAChild) {
    std::vector<double> seconds;
    std::vector<double> firstSeconds;
    Summary summary{0, 0, 0, 0};
    runOnce(program, args, workDir, leavesAChild);  // warm the page cache
    for (int run = 0; run < runs; ++run) {
        const Sample sample = runOnce(program, args, workDir, leavesAChild);
        seconds.push_back(sample.seconds);
        firstSeconds.push_back(sample.firstSeconds);
        summary.firstPeakKiB = std::max(summary.firstPeakKiB, sample.firstPeakKiB);
        summary.secondPeakKiB = std::max(summary.secondPeakKiB, sample.secondPeakKiB);
    }
    summary.medianSeconds = median(seconds);
    summary.medianFirstSeconds = median(firstSeconds);
    return summary;
}

void copyExecutable(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

void measureProcessCost(const std::filesystem::path& scratch, int runs) {
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) fail("prctl(PR_SET_CHILD_SUBREAPER)");
    const std::filesystem::path workDir = scratch / "x" / "a" / "b";
    const std::filesystem::path runtimeDir = scratch / "x" / "eclipse";
    const std::filesystem::path runtime = runtimeDir / "Quillboard";
    copyExecutable(QB_BENCH_RUNTIME_BINARY, runtime);
    copyExecutable(QB_LAUNCHER_BINARY, workDir / "launcher");
    // No configuration file: the launcher's own work is then the least it can be.
    const std::vector<std::string> userArgs{"-Dtrace=1", "-Xmx1g"};
    const std::vector<std::string> runtimeArgs{"--launcher.appendVmargs", "-vmargs",
                                               "-Dqb.webApp=b", "-Dtrace=1", "-Xmx1g"};

    const Summary direct = runMany(runs, runtime, runtimeArgs, runtimeDir, false);
    const Summary launched = runMany(runs, workDir / "launcher", userArgs, workDir, true);
    // The least a process start can cost on this machine, for the launcher's own share.
    const Summary trueProgram = runMany(runs, "/bin/true", {}, workDir, false);
    // The same fork, chdir and exec with nothing else around them.
    std::vector<std::string> floorArgs{runtimeDir.string(), runtime.string()};
    floorArgs.insert(floorArgs.end(), runtimeArgs.begin(), runtimeArgs.end());
    const Summary forkFloor = runMany(runs, QB_BENCH_FORK_FLOOR_BINARY, floorArgs, workDir, true);

    std::printf(
        "launcher start (%d runs each; median wall time from fork until the runtime "
        "has ended)\n",
        runs);
    std::printf("  runtime started directly   %8.3f ms\n", direct.medianSeconds * 1e3);
    std::printf("  through the launcher       %8.3f ms   ratio %.2f\n",
                launched.medianSeconds * 1e3, launched.medianSeconds / direct.medianSeconds);
    std::printf("the launcher's own process (median wall time from fork until it has ended)\n");
    std::printf("  /bin/true                  %8.3f ms\n", trueProgram.medianSeconds * 1e3);
    std::printf("  fork, chdir, exec alone    %8.3f ms   ratio %.2f\n",
                forkFloor.medianFirstSeconds * 1e3,
                forkFloor.medianFirstSeconds / trueProgram.medianSeconds);
    std::printf("  launcher                   %8.3f ms   ratio %.2f (%.2f of the fork alone)\n",
                launched.medianFirstSeconds * 1e3,
                launched.medianFirstSeconds / trueProgram.medianSeconds,
                launched.medianFirstSeconds / forkFloor.medianFirstSeconds);
    std::printf("peak resident memory (largest over the runs)\n");
    std::printf("  /bin/true                  %8ld KiB\n", trueProgram.firstPeakKiB);
    std::printf("  runtime started directly   %8ld KiB\n", direct.firstPeakKiB);
    std::printf(
        "  launcher process           %8ld KiB   ratio %.2f\n", launched.firstPeakKiB,
        static_cast<double>(launched.firstPeakKiB) / static_cast<double>(direct.firstPeakKiB));
    std::printf("  runtime via the launcher   %8ld KiB\n", launched.secondPeakKiB);
}

}  // namespace bench
