// POSIX side of opening the view: xdg-open, spawned and reaped by a thread of
// its own, since it may run as long as the browser it starts.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/programs/platform.h"

extern char** environ;

namespace platform::programs {

bool HasConsoleOfItsOwn() { return false; }

bool OpenInBrowser(const std::string& url, std::string* why) {
    std::string program = "xdg-open";
    std::string argument = url;
    char* arguments[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    // glibc's posix_spawnp reports a program that cannot be run, missing from
    // PATH included, as its own failure.
    const int failure = posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ);
    if (failure != 0) {
        *why = "xdg-open: " + std::string(std::strerror(failure));
        return false;
    }
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace platform::programs
