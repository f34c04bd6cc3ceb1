// Test helper: the process's descriptors used up down to the last few, as a
// host that leaks them would leave them. The soft limit is lowered first so
// that filling the table stays cheap; both are undone when the object goes.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace ovextest {

// The sanitizers' runtimes need descriptors of their own (UndefinedBehavior-
// Sanitizer checks that memory is readable through a pipe before it trusts a
// virtual table pointer), so with none left they report faults that are not
// there. Tests that use up the descriptors skip under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kDescriptorsCanRunOut = false;
#else
constexpr bool kDescriptorsCanRunOut = true;
#endif

class ScarceDescriptors {
  public:
    explicit ScarceDescriptors(int left) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lower = saved_;
        lower.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
        setrlimit(RLIMIT_NOFILE, &lower);
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held_.push_back(fd);
        for (int i = 0; i < left && !held_.empty(); ++i) {
            close(held_.back());
            held_.pop_back();
        }
    }
    ~ScarceDescriptors() {
        for (int fd : held_) close(fd);
        setrlimit(RLIMIT_NOFILE, &saved_);
    }
    ScarceDescriptors(const ScarceDescriptors&) = delete;
    ScarceDescriptors& operator=(const ScarceDescriptors&) = delete;

  private:
    rlimit saved_{};
    std::vector<int> held_;
};

}  // namespace ovextest
