#include "removed_on_interrupt.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace ovextool {
namespace {

// The handler may only call async-signal-safe functions, so the paths are
// kept in fixed buffers, and a slot is published by its flag only once its
// paths are written.
constexpr int kSlots = 4;
constexpr std::size_t kPathCapacity = PATH_MAX + 16;
constexpr char kJournalSuffix[] = "-journal";

struct Slot {
    std::atomic<bool> used{false};
    char path[kPathCapacity];
    char journal[kPathCapacity];
};
Slot slots[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveAndEnd(int signal) {
    for (Slot& slot : slots) {
        if (slot.used.load()) {
            ::unlink(slot.path);
            ::unlink(slot.journal);
        }
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    raise(signal);
}

void InstallHandlersOnce() {
    static const bool installed = [] {
        for (int signal : kSignals) {
            struct sigaction previous {};
            if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
                continue;
            struct sigaction handler {};
            handler.sa_handler = RemoveAndEnd;
            sigemptyset(&handler.sa_mask);
            for (int other : kSignals) sigaddset(&handler.sa_mask, other);
            sigaction(signal, &handler, nullptr);
        }
        return true;
    }();
    (void)installed;
}

}  // namespace

RemovedOnInterrupt::RemovedOnInterrupt(const std::string& path) : slot_(-1) {
    if (path.size() + sizeof kJournalSuffix > kPathCapacity) return;
    InstallHandlersOnce();
    // The tool runs on one thread; only the handler reads a slot meanwhile.
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = slots[i];
        if (slot.used.load()) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        std::memcpy(slot.journal, path.c_str(), path.size());
        std::memcpy(slot.journal + path.size(), kJournalSuffix, sizeof kJournalSuffix);
        slot.used.store(true);
        slot_ = i;
        return;
    }
}

RemovedOnInterrupt::~RemovedOnInterrupt() {
    if (slot_ >= 0) slots[slot_].used.store(false);
}

}  // namespace ovextool
